// The program's own artwork, compiled in from resources/artwork.qrc: icons (SVG, drawn on a
// 24-pixel grid, readable from 16 pixels up), the player panel's button strips (four frames
// of 21 x 20 pixels on the mask colour), and the splash picture. Main thread.
#pragma once

#include <QIcon>
#include <QImage>
#include <QRgb>
#include <QString>

namespace kestrune::Artwork {

// The mask colour of the button strips; it occurs in no drawing.
inline constexpr QRgb kButtonMask = 0xFFFFFE;
// Width of one frame of a button strip.
inline constexpr int kButtonFrameWidth = 21;

// Paths of the button strips and the splash picture.
inline constexpr const char* kPlayButton = ":/artwork/buttons/play.svg";
inline constexpr const char* kStopButton = ":/artwork/buttons/stop.svg";
inline constexpr const char* kAddButton = ":/artwork/buttons/add.svg";
inline constexpr const char* kLoopButton = ":/artwork/buttons/loop.svg";
inline constexpr const char* kSplash = ":/artwork/splash.svg";

// Makes the compiled-in artwork reachable; call once before the first use (repeating it does
// no harm). The library is static, so nothing registers it by itself.
void Init();

// ":/artwork/icons/NAME.svg".
[[nodiscard]] QString IconPath(const QString& name);
// The icon NAME at every size; a null icon when there is no such artwork.
[[nodiscard]] QIcon Icon(const QString& name);
// The application icon.
[[nodiscard]] QIcon ApplicationIcon();
// The image of a list row showing an entry: a microphone for a skim entry, else a loudspeaker.
[[nodiscard]] QIcon RowIcon(bool skim);
// The picture at `path` in pixels, `scale` times its own size for SVG (1 for raster images).
// A null image when it cannot be read.
[[nodiscard]] QImage Render(const QString& path, int scale = 1);
// Names of every icon, for the artwork sheet and its test.
[[nodiscard]] QStringList IconNames();

}  // namespace kestrune::Artwork

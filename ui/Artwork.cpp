/*
 * Serves the compiled-in artwork through Qt's resource system. Every public entry point first
 * calls Init, which registers the resources only on its first call. Icons are looked up by name in
 * the icons folder. Render draws SVG pictures with QSvgRenderer into a transparent premultiplied
 * image at a whole-number multiple of their own size, and loads other formats as they are.
 */
#include "ui/Artwork.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

// Outside any namespace, as Qt's resource registration requires.
static void InitArtworkResources() { Q_INIT_RESOURCE(artwork); }

namespace kestrune {

namespace Artwork {

void Init() {
  // A function-local static is initialised only on the first call, so later calls skip the
  // registration.
  static const bool done = [] {
    InitArtworkResources();
    return true;
  }();
  (void)done;
}

QString IconPath(const QString& name) { return QStringLiteral(":/artwork/icons/%1.svg").arg(name); }

QIcon Icon(const QString& name) {
  Init();
  const QString path = IconPath(name);
  // The existence check makes an unknown name give a null icon, as the header promises.
  if (!QFileInfo::exists(path)) {
    return {};
  }
  return QIcon(path);
}

QIcon ApplicationIcon() { return Icon(QStringLiteral("app")); }

QIcon RowIcon(bool skim) { return Icon(skim ? QStringLiteral("row-skim") : QStringLiteral("row-audio")); }

QImage Render(const QString& path, int scale) {
  Init();
  // A scale below 1 is raised to 1, so 0 or -2 draw the picture at its own size.
  if (scale < 1) {
    scale = 1;
  }
  if (!path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
    return QImage(path);
  }
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) {
    return {};
  }
  // For example, a 63 x 20 default size at scale 2 gives a 126 x 40 image.
  const QSize size = renderer.defaultSize() * scale;
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) {
    return {};
  }
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  painter.end();
  return image;
}

QStringList IconNames() {
  Init();
  QStringList names;
  const QDir dir(QStringLiteral(":/artwork/icons"));
  for (const QString& file : dir.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
    names << QFileInfo(file).completeBaseName();
  }
  return names;
}

}  // namespace Artwork

}  // namespace kestrune

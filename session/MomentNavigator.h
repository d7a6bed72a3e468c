// Moments the player is sent to from outside the window: links (kestrune-player LINK, a later
// start, the desktop opening a kestrune:// link) and connection-state files that name a moment;
// and the two ways out, the link of a moment and Save Moment As.
//
// Opening a link:
// - a link that does not parse gets a box saying why, and nothing else happens;
// - the session is logged in to the link's server already: the archive is opened for the local
//   day that holds the moment (every weekday, the whole day), or, when the list shows that
//   archive and a row holds the moment, the moment is shown at once;
// - otherwise the cue list may be saved first (SaveModified), the login dialog asks with the
//   link's server shown (a host may answer it with the log-in it remembers for a server the
//   user has used: LoginValues::serverOfLink), and the connection opens that archive for that
//   day without the Open Archive dialog.
// Once that index has arrived, the row holding the moment is selected, shown in the player
// panel and the caret put on the moment, as Go to date and time does; when no row holds it a
// box says so. Whatever else opens in between (a connection, another archive, a file) or a
// request that fails drops the moment (Forget).
//
// The document owns one and calls it; it acts through the document's public operations and the
// host. Window thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

struct OpenArchiveChoice;
class CKestrunePlay5Doc;
class IDocumentHost;

class MomentNavigator {
 public:
  struct Placed {
    int64_t momentMs = 0;
    size_t row = 0;
    uint32_t offsetMs = 0;
  };

  MomentNavigator(CKestrunePlay5Doc& document, IDocumentHost& host) : document_(document), host_(host) {}

  // False when nothing was started (the link refused, the login cancelled, the connection not
  // made) or the moment could not be shown at once; true when it was shown or is awaited.
  bool OpenLink(std::string_view text);
  // Shows `momentMs` once the index being asked for has arrived (a connection file's moment).
  void Expect(int64_t momentMs) { expected_ = momentMs; }
  bool IsExpecting() const { return expected_.has_value(); }
  void Forget() { expected_.reset(); }
  // The index has arrived: shows the moment awaited, if any (or the box that no row holds it).
  void OnIndexComplete();

  // Shows `momentMs` if a listed row holds it; false (nothing changes) otherwise.
  bool ShowNow(int64_t momentMs);
  // The moment shown last, with its row and the offset into it.
  const std::optional<Placed>& LastShown() const { return lastShown_; }

  // The link of `momentMs` in the session's server and archive; empty without either (a local
  // file's moment has no link).
  std::string LinkTo(int64_t momentMs) const;
  // Save Moment As: asks for a file and writes the session's connection state with the moment
  // (no password: a file that names a moment is made to be passed on). The box of a failure;
  // the status bar names the file written.
  void SaveMomentAs(int64_t momentMs);

  // What opening a link chooses: `archive` over the local day of `momentMs` (range code 0),
  // every weekday, the whole day.
  static OpenArchiveChoice DayOf(const std::string& archive, int64_t momentMs);
  // The file name Save Moment As offers: the archive and the local time, with characters that
  // cannot stand in a file name replaced.
  static std::string SuggestedFileName(const std::string& archive, int64_t momentMs);

 private:
  CKestrunePlay5Doc& document_;
  IDocumentHost& host_;
  std::optional<int64_t> expected_;
  std::optional<Placed> lastShown_;
};

}  // namespace kestrune

/*
 * Carries a moment from a link or a connection file to the list row that holds it, and makes the
 * link or the connection file for a moment. OpenLink parses the link, then either shows the moment
 * at once, reopens the archive for the moment's local day on the current server, or runs the login
 * dialog and connects. In the last two cases the moment waits in expected_ until OnIndexComplete
 * places it with ShowNow. Every placement ShowNow makes is kept in lastShown_. LinkTo and
 * SaveMomentAs read the server and archive from the document and do nothing for a session that is
 * not remote.
 */
#include "session/MomentNavigator.h"

#include "session/CKestrunePlay5Doc.h"
#include "session/DateRange.h"
#include "session/DesktopFolder.h"
#include "session/GoToMoment.h"
#include "session/IndexFilter.h"
#include "session/MomentLink.h"
#include "session/MomentTime.h"
#include "session/OpenArchiveDlgModel.h"
#include "session/SaveConnectionDlgModel.h"

namespace kestrune {

namespace {

// Shows `text` in a box of `kind` and discards the answer, since no caller here acts on it.
void Box(IDocumentHost& host, const std::string& text, BoxKind kind) {
  MessageBoxRequest request;
  request.text = text;
  request.kind = kind;
  (void)host.ShowMessageBox(request);
}

}  // namespace

// Both bounds come from the same whole second, and SecondsOf rounds down, so they always name one
// local day; -1 ms falls in the last second before 1970. The day mask and the 0 to kDayEnd window
// keep every row of that day.
OpenArchiveChoice MomentNavigator::DayOf(const std::string& archive, int64_t momentMs) {
  OpenArchiveChoice choice;
  choice.archive = archive;
  choice.rangeCode = kDateRangeSelected;
  choice.rangeStart = LocalDayStart(moment_time::SecondsOf(momentMs));
  choice.rangeEnd = LocalDayEnd(moment_time::SecondsOf(momentMs));
  choice.dayMask = IndexFilter::kAllDays;
  choice.fromSeconds = 0;
  choice.toSeconds = IndexFilter::kDayEnd;
  return choice;
}

std::string MomentNavigator::SuggestedFileName(const std::string& archive, int64_t momentMs) {
  // The first 19 characters are "YYYY-MM-DD HH:MM:SS", dropping ".mmm". An empty local text (a
  // year outside 0..9999) leaves only the archive and a space.
  std::string name = archive + " " + moment_time::FormatLocal(momentMs).substr(0, 19);
  // Slashes and backslashes would make a path, and control bytes cannot stand in a name; each
  // becomes "_". So "A/B" at HH:MM:SS gives "A_B YYYY-MM-DD HH.MM.SS" plus the extension.
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // ":" too: other systems' file names and some file managers refuse it.
    if (c == '/' || c == ':' || c == '\\' || byte < 0x20 || byte == 0x7F) c = c == ':' ? '.' : '_';
  }
  return name + SaveConnectionDlgModel::kExtension;
}

// On the current server the archive is reopened only when the loaded list cannot show the moment.
// SaveModified comes before anything that replaces the list, and a false from it abandons the
// link.
bool MomentNavigator::OpenLink(std::string_view text) {
  const Result<MomentLink> link = MomentLink::Parse(text);
  if (!link) {
    Box(host_, "Unable to open the link. " + link.Reason(), BoxKind::kError);
    return false;
  }
  if (document_.IsLoggedInTo(link->server)) {
    // The list may show that moment already: nothing to replace.
    if (document_.GetArchiveName() == link->archive && ShowNow(link->momentMs)) return true;
    if (!document_.SaveModified()) return false;
    document_.OpenArchiveWith(DayOf(link->archive, link->momentMs));
    expected_ = link->momentMs;
    return true;
  }
  // Another server: the list is saved before the dialog opens, so a refused save never shows the
  // dialog.
  if (!document_.SaveModified()) return false;
  LoginValues login;
  login.server = link->server;
  login.serverOfLink = true;
  if (!host_.RunLoginDialog(login)) return false;
  // The dialog's server box may have been changed: that server is asked for the archive.
  if (!document_.ConnectToArchive(login, DayOf(link->archive, link->momentMs))) return false;
  // Set only after ConnectToArchive succeeds, so a failed connection leaves no moment waiting.
  expected_ = link->momentMs;
  return true;
}

// expected_ is cleared before the lookup, so each moment is tried against one index only, and a
// later completion with no new Expect does nothing.
void MomentNavigator::OnIndexComplete() {
  if (!expected_) return;
  const int64_t moment = *expected_;
  expected_.reset();
  if (ShowNow(moment)) return;
  Box(host_, "No recording of " + document_.GetArchiveName() + " holds " + moment_time::FormatLocal(moment) + ".",
      BoxKind::kWarning);
}

bool MomentNavigator::ShowNow(int64_t momentMs) {
  // FindMomentMs maps the moment to a row and an offset into it. lastShown_ changes only on
  // success, so a failed lookup keeps the previous placement.
  const std::optional<MomentPlace> place = FindMomentMs(document_, momentMs);
  if (!place) return false;
  document_.ShowMoment(place->row, place->offsetMs);
  lastShown_ = Placed{momentMs, place->row, place->offsetMs};
  return true;
}

std::string MomentNavigator::LinkTo(int64_t momentMs) const {
  // The link holds only the server, the archive and the moment, never the log-in.
  if (!document_.IsRemote() || document_.GetServer().empty() || document_.GetArchiveName().empty()) return {};
  MomentLink link;
  link.server = document_.GetServer();
  link.archive = document_.GetArchiveName();
  link.momentMs = momentMs;
  return link.Format();
}

void MomentNavigator::SaveMomentAs(int64_t momentMs) {
  if (!document_.IsRemote() || document_.GetArchiveName().empty()) return;
  FileDialogRequest request;
  request.save = true;
  // The dialog takes kExtension without its first character.
  request.defaultExtension = std::string(SaveConnectionDlgModel::kExtension).substr(1);
  request.filter = SaveConnectionDlgModel().BrowseRequest().filter;
  request.initialName = DesktopFolder() + "/" + SuggestedFileName(document_.GetArchiveName(), momentMs);
  request.overwritePrompt = true;
  const std::optional<std::string> path = host_.RunFileDialog(request);
  if (!path) return;
  // The file type is registered before the file is written, so it is in place when the user opens
  // the file.
  document_.RegisterConnectionFileType();
  if (const Result<> written = document_.WriteConnectionState(*path, false, true, momentMs); !written) {
    Box(host_, "Unable to open file " + *path + " (" + written.Reason() + ")", BoxKind::kError);
    return;
  }
  host_.SetStatusText("Saved the moment " + moment_time::FormatLocal(momentMs) + " to " + *path);
}

}  // namespace kestrune

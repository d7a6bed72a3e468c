// Connection-state files: opening one (connect, log in, open the archive it names) and the
// Save Connection State command.
#include <charconv>
#include <string_view>

#include "credentials/LoginDigest.h"
#include "credentials/TextScrambler.h"
#include "foundation/AbsoluteTime.h"
#include "session/CKestrunePlay5Doc.h"
#include "session/ConnectionStateFile.h"
#include "session/DateRange.h"
#include "session/DesktopFolder.h"
#include "session/MomentTime.h"
#include "session/OpenArchiveDlgModel.h"
#include "session/SaveConnectionDlgModel.h"

namespace kestrune {

namespace {

constexpr const char* kInvalidRange = "Invalid date range in connection file!";
constexpr const char* kInvalidMoment = "Invalid moment in connection file!";
constexpr const char* kDateFormat = "%Y-%m-%d";
constexpr int kDefaultFileRangeCode = 4;

// A decimal number as the file stores it; `fallback` when absent or not a number.
template <typename T>
T Number(const std::optional<std::string>& text, T fallback) {
  if (!text) return fallback;
  T value{};
  const char* begin = text->data();
  const char* end = begin + text->size();
  const auto [at, error] = std::from_chars(begin, end, value);
  return error == std::errc() && at == end ? value : fallback;
}

// A "%Y-%m-%d" date of the file; false when it is none.
bool ParseDate(const std::optional<std::string>& text, LocalDate& date) {
  if (!text) return false;
  AbsoluteTime time;
  if (!time.Parse(kDateFormat, text->c_str(), 0)) return false;
  date = LocalDate{time.GetYear(), time.GetMonth(), time.GetDay()};
  return IsValidDate(date);
}

std::string FormatDate(int64_t seconds) {
  AbsoluteTime time;
  return time.SetTimeT(seconds) ? FormatTime(time, kDateFormat) : std::string();
}

}  // namespace

bool CKestrunePlay5Doc::OpenConnectionFile(const std::string& path) {
  ConnectionStateFile::Values file;
  if (!ConnectionStateFile::Read(path, file)) {
    Box("Unable to read connection information from '" + path + "'!");
    return false;
  }
  if (!NamesFitTheProtocol(file.user, file.archive.value_or(""))) return false;
  user_ = file.user;
  server_ = file.server;
  if (file.archive && !file.archive->empty()) {
    archiveName_ = *file.archive;
    // Values the file lacks are the filter's defaults.
    filter_.SetFilter(Number<uint32_t>(file.dayFilter, IndexFilter::kAllDays), Number<uint32_t>(file.fromTime, 0),
                      Number<uint32_t>(file.toTime, IndexFilter::kDayEnd));
    const int code = Number<int>(file.dateRange, kDefaultFileRangeCode);
    int64_t start = 0;
    int64_t end = 0;
    LocalDate first;
    LocalDate last;
    if (code == kDateRangeSelected && ParseDate(file.startDate, first) && ParseDate(file.endDate, last)) {
      // The last date counts whole, as it was chosen.
      SetDateRange(code, LocalDateTime(first, 0, 0, 0), LocalDateTime(last, 23, 59, 59));
    } else if (code != kDateRangeSelected && ComputeRange(code, start, end)) {
      SetDateRange(code, start, end);
    } else {
      Box(kInvalidRange, BoxKind::kWarning);
    }
  } else {
    // No archive named: the archive list is followed by the Open Archive dialog.
    archiveName_.clear();
  }
  // A plain value and a flag: GCC takes an optional here for one that may be read unset.
  int64_t moment = 0;
  bool hasMoment = false;
  if (file.moment) {
    const std::optional<int64_t> read = moment_time::ParseLocal(*file.moment);
    hasMoment = read && moment_time::WithinRecordingYears(*read);
    if (hasMoment) moment = *read;
    if (!hasMoment) Box(kInvalidMoment, BoxKind::kWarning);
  }
  if (file.pass) {
    TextScrambler scrambler;
    scrambler.SetPcKey();
    std::string digest;
    (void)scrambler.Unscramble(*file.pass, digest);
    loginDigest_ = digest;
    password_.clear();
  } else {
    LoginValues values;
    values.user = user_;
    values.server = server_;
    values.prefilled = true;
    if (!host_.RunLoginDialog(values)) return false;
    user_ = values.user;
    password_ = values.password;
    loginDigest_ = MakeLoginDigest(user_, password_);
  }
  connectionFile_ = true;
  if (!OpenRemoteSource()) return false;
  if (hasMoment) moments_.Expect(moment);
  return true;
}

void CKestrunePlay5Doc::OnSaveConnectionState() {
  SaveConnectionDlgModel model;
  std::string path;
  for (;;) {
    if (!host_.RunSaveConnectionDialog(model) || !model.CanSave()) return;
    RegisterConnectionFileType();
    path = model.ResolvePath(DesktopFolder());
    if (!model.NeedsOverwriteQuestion(path) || AskYesNo("File " + path + " exists! Overwrite it?")) break;
  }
  if (const Result<> written = WriteConnectionState(path, model.savePassword, model.saveArchive); !written) {
    Box("Unable to open file " + path + " (" + written.Reason() + ")");
  }
}

void CKestrunePlay5Doc::RegisterConnectionFileType() {
  if (!host_.RegisterFileType(SaveConnectionDlgModel::kExtension, SaveConnectionDlgModel::kTypeName)) {
    Box(std::string("Unable to register the ") + SaveConnectionDlgModel::kExtension +
            " file extension! Make sure you have write rights to the registry.",
        BoxKind::kWarning);
  }
}

Result<> CKestrunePlay5Doc::WriteConnectionState(const std::string& path, bool savePassword, bool saveArchive,
                                                 std::optional<int64_t> momentMs) const {
  ConnectionStateFile::Values file;
  file.server = server_;
  file.user = user_;
  if (savePassword) {
    // The login digest, never the password; a session opened from such a file has only the
    // digest, and saves that.
    TextScrambler scrambler;
    scrambler.SetPcKey();
    file.pass = scrambler.Scramble(loginDigest_);
  }
  if (saveArchive && !archiveName_.empty()) {
    uint32_t mask = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    filter_.GetFilter(mask, from, to);
    file.archive = archiveName_;
    file.dayFilter = std::to_string(static_cast<int32_t>(mask));
    file.fromTime = std::to_string(static_cast<int32_t>(from));
    file.toTime = std::to_string(static_cast<int32_t>(to));
    if (rangeCode_ == kDateRangeSelected) {
      file.startDate = FormatDate(rangeStart_);
      file.endDate = FormatDate(rangeEnd_);
    }
    file.dateRange = std::to_string(rangeCode_);
  }
  if (momentMs) {
    if (!file.archive) {
      return Failure{"a moment needs the archive"};
    }
    // The moment's own day, whatever range the session shows: a file made for a moment opens
    // on it also tomorrow, when "Today" would be another day.
    const OpenArchiveChoice day = MomentNavigator::DayOf(archiveName_, *momentMs);
    file.startDate = FormatDate(day.rangeStart);
    file.endDate = FormatDate(day.rangeEnd);
    file.dateRange = std::to_string(kDateRangeSelected);
    file.moment = moment_time::FormatLocal(*momentMs);
  }
  return ConnectionStateFile::Write(path, file);
}

}  // namespace kestrune

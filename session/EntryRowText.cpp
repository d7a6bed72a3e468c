#include "session/EntryRowText.h"

#include <cstdio>
#include <ctime>

#include "segments/CLoggerSegmentEntry.h"

namespace kestrune {

namespace {

constexpr const char* kHeaders[kEntryColumnCount] = {"Skim", "Day", "Date", "Time", "Duration", "Notes"};
constexpr const char* kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::string Strftime(const char* format, const std::tm& time) {
  char text[64];
  const size_t length = std::strftime(text, sizeof text, format, &time);
  return std::string(text, length);
}

}  // namespace

const char* EntryColumnHeader(int column) {
  return column >= 0 && column < kEntryColumnCount ? kHeaders[column] : "";
}

EntryRowText MakeEntryRowText(const CLoggerSegmentEntry& entry) {
  EntryRowText row;
  row.skim = entry.IsSkim();
  row.column[kColumnSkim] = row.skim ? "Yes" : "No";

  const RelativeTime start = entry.GetStartTime();
  const int64_t startSeconds = start.GetTimeT();
  std::tm local{};
  if (startSeconds != -1) {
    const auto shown = static_cast<time_t>(startSeconds + (static_cast<int64_t>(entry.GetOffset()) + 500) / 1000);
    if (localtime_r(&shown, &local) != nullptr && local.tm_wday >= 0 && local.tm_wday < 7) {
      row.column[kColumnDay] = kDays[local.tm_wday];
      row.column[kColumnDate] = Strftime("%m/%d/%Y", local);
      row.year = local.tm_year + 1900;
      row.month = local.tm_mon + 1;
      row.day = local.tm_mday;
      row.column[kColumnTime] = Strftime("%H:%M:%S", local) + (start.GetDst() ? " d" : " s");
    }
  }

  const uint64_t span = (static_cast<uint64_t>(entry.GetLength()) + 500) / 1000;
  char duration[32];
  std::snprintf(duration, sizeof duration, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(span / 3600),
                static_cast<unsigned long long>(span / 60 % 60), static_cast<unsigned long long>(span % 60));
  row.column[kColumnDuration] = duration;
  row.column[kColumnNotes] = entry.GetNotes();
  return row;
}

}  // namespace kestrune

/*
 * Holds the Open Archive dialog's state (the sorted archive list, a date range code with its first
 * and last moments, a weekday mask and a daily time window) and turns it into an
 * OpenArchiveChoice. The constructor restores the range and the last archive from the "Options"
 * settings section. ChooseRange writes the range back at once; Accept writes the range and the
 * chosen archive. Moments are seconds since the epoch, and Normalise widens first_ and last_ to
 * whole local days.
 */
#include "session/OpenArchiveDlgModel.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "session/IndexFilter.h"

namespace kestrune {

namespace {

constexpr const char* kSection = "Options";
// Daily time bounds are seconds since local midnight, 0 to 86399 (23:59:59).
constexpr uint32_t kLastSecondOfDay = 86399;

// Compares lower-cased bytes, so "beta" sorts before "Gamma". stable_sort keeps names that differ
// only in case in their given order.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

OpenArchiveDlgModel::OpenArchiveDlgModel(ISettings& settings, std::vector<std::string> archives, uint32_t dayMask,
                                         Clock clock)
    : settings_(settings), clock_(std::move(clock)), archives_(std::move(archives)), dayMask_(dayMask) {
  std::stable_sort(archives_.begin(), archives_.end(), LessIgnoringCase);

  // A stored code above kDateRangeLast is clamped to it, and a negative one falls back to today,
  // so rangeCode_ stays in range.
  int code = settings_.GetInt(kSection, "DateRange", kDateRangeToday);
  if (code > kDateRangeLast) code = kDateRangeLast;
  if (code < 0) code = kDateRangeToday;
  rangeCode_ = code;

  const int64_t now = Now();
  // A selected range reads its stored dates back. Other codes are recomputed from now; if
  // ComputeRange fails, the range runs from the start of today to now.
  if (rangeCode_ == kDateRangeSelected) {
    LocalDate today;
    if (!LocalDateOf(now, today)) today = LocalDate{1970, 1, 1};
    first_ = LocalDateTime(ReadDate("FromDate_Year", "FromDate_Month", "FromDate_Day", today), 0, 0, 0);
    last_ = LocalDateTime(ReadDate("ToDate_Year", "ToDate_Month", "ToDate_Day", today), 23, 59, 59);
  } else if (!ComputeRange(rangeCode_, now, first_, last_)) {
    first_ = LocalDayStart(now);
    last_ = now;
  }

  const std::string last = settings_.GetString(kSection, "LastArchive", "");
  // The first archive is the default. The remembered name replaces it only if it is still listed
  // and matches exactly, case included.
  selected_ = archives_.empty() ? -1 : 0;
  (void)SelectArchive(last);
}

int64_t OpenArchiveDlgModel::Now() const {
  // An injected clock replaces the system time, which is in seconds.
  return clock_ ? clock_() : static_cast<int64_t>(std::time(nullptr));
}

LocalDate OpenArchiveDlgModel::ReadDate(const char* yearKey, const char* monthKey, const char* dayKey,
                                        const LocalDate& today) {
  // Each part falls back to today's on its own. If the combined date is not real (a stored 2/30),
  // the whole date becomes today.
  const LocalDate date{settings_.GetInt(kSection, yearKey, today.year), settings_.GetInt(kSection, monthKey, today.month),
                       settings_.GetInt(kSection, dayKey, today.day)};
  return IsValidDate(date) ? date : today;
}

std::string OpenArchiveDlgModel::GetArchive() const {
  // -1 means there are no archives, which gives an empty name.
  return selected_ >= 0 ? archives_[static_cast<size_t>(selected_)] : std::string();
}

bool OpenArchiveDlgModel::SelectArchive(const std::string& name) {
  const auto at = std::find(archives_.begin(), archives_.end(), name);
  if (at == archives_.end()) return false;
  selected_ = static_cast<int>(at - archives_.begin());
  return true;
}

// Moves first_ to the start of its local day and last_ to the end of its own. A negative result is
// not taken, so the value stays as it was.
void OpenArchiveDlgModel::Normalise() {
  const int64_t first = LocalDayStart(first_);
  const int64_t last = LocalDayEnd(last_);
  if (first >= 0) first_ = first;
  if (last >= 0) last_ = last;
}

// The code is always written, but each date only when it converts to a local date. Write failures
// are ignored.
void OpenArchiveDlgModel::RememberRange() {
  LocalDate first;
  LocalDate last;
  (void)settings_.WriteInt(kSection, "DateRange", rangeCode_);
  if (LocalDateOf(first_, first)) {
    (void)settings_.WriteInt(kSection, "FromDate_Year", first.year);
    (void)settings_.WriteInt(kSection, "FromDate_Month", first.month);
    (void)settings_.WriteInt(kSection, "FromDate_Day", first.day);
  }
  if (LocalDateOf(last_, last)) {
    (void)settings_.WriteInt(kSection, "ToDate_Year", last.year);
    (void)settings_.WriteInt(kSection, "ToDate_Month", last.month);
    (void)settings_.WriteInt(kSection, "ToDate_Day", last.day);
  }
}

// Normalising before the switch gives a kept selected range whole days. Any other code recomputes
// its dates from now, keeping the old ones if ComputeRange fails. The range is stored at once, not
// only on Accept.
bool OpenArchiveDlgModel::ChooseRange(int code) {
  if (code < 0 || code > kDateRangeLast) return false;
  Normalise();
  rangeCode_ = code;
  if (code != kDateRangeSelected) {
    int64_t first = 0;
    int64_t last = 0;
    if (ComputeRange(code, Now(), first, last)) {
      first_ = first;
      last_ = last;
    }
  }
  RememberRange();
  return true;
}

bool OpenArchiveDlgModel::SetFirstDate(const LocalDate& date) {
  if (!AreDatesEnabled() || !IsValidDate(date)) return false;
  // Accepted only while dates are editable. The first day starts at 00:00:00 and SetLastDate ends
  // at 23:59:59, so a one-day range covers the whole day.
  first_ = LocalDateTime(date, 0, 0, 0);
  return true;
}

bool OpenArchiveDlgModel::SetLastDate(const LocalDate& date) {
  if (!AreDatesEnabled() || !IsValidDate(date)) return false;
  last_ = LocalDateTime(date, 23, 59, 59);
  return true;
}

bool OpenArchiveDlgModel::IsDayChecked(int day) const {
  // Day 1 is bit 0 through day 7 at bit 6; days outside 1..7 read as unchecked.
  return day >= 1 && day <= 7 && (dayMask_ & (1u << (day - 1))) != 0;
}

void OpenArchiveDlgModel::SetDayChecked(int day, bool checked) {
  if (day < 1 || day > 7) return;
  // Any change drops bits outside kAllDays.
  uint32_t mask = dayMask_ & IndexFilter::kAllDays;
  const uint32_t bit = 1u << (day - 1);
  dayMask_ = checked ? (mask | bit) : (mask & ~bit);
}

void OpenArchiveDlgModel::CycleDays() {
  // Cycles all days, weekdays, weekend, none and back to all; any other mask goes to all.
  switch (dayMask_) {
    case IndexFilter::kAllDays: dayMask_ = IndexFilter::kWeekdays; break;
    case IndexFilter::kWeekdays: dayMask_ = IndexFilter::kWeekend; break;
    case IndexFilter::kWeekend: dayMask_ = 0; break;
    default: dayMask_ = IndexFilter::kAllDays; break;
  }
}

bool OpenArchiveDlgModel::SetFromTime(uint32_t seconds) {
  if (seconds > kLastSecondOfDay) return false;
  fromSeconds_ = seconds;
  return true;
}

bool OpenArchiveDlgModel::SetToTime(uint32_t seconds) {
  if (seconds > kLastSecondOfDay) return false;
  toSeconds_ = seconds;
  return true;
}

OpenArchiveChoice OpenArchiveDlgModel::Accept() {
  // Normalised first, so both the stored and the returned range span whole days. LastArchive is
  // written even when empty.
  Normalise();
  RememberRange();
  OpenArchiveChoice choice;
  choice.archive = GetArchive();
  (void)settings_.WriteString(kSection, "LastArchive", choice.archive);
  choice.rangeCode = rangeCode_;
  choice.rangeStart = first_;
  choice.rangeEnd = last_;
  choice.dayMask = dayMask_;
  choice.fromSeconds = fromSeconds_;
  choice.toSeconds = toSeconds_;
  return choice;
}

}  // namespace kestrune

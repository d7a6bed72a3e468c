// What the Open Archive dialog shows and decides, without the windows: the archive list, the
// date range (its code and two dates), the weekday boxes with the "Weekend/weekdays" cycle,
// and the time-of-day window. A dialog (or a script) changes it through the setters below,
// which apply the dialog's rules; Accept gives the choice that the session opens.
//
// Remembered choices live in the application profile, section "Options": the range code
// ("DateRange", default 1; below 0 reads as 1, above 6 as 6), the two dates of code 0
// ("FromDate_Year"... "ToDate_Day", default today; a stored date that is no real date reads as
// today) and the archive chosen last ("LastArchive"). Choosing a range writes the code and the
// dates back at once; Accept writes them and the archive. A store that cannot be written
// reports that itself; the dialog goes on.
//
// Dates are calendar seconds of the local zone: the first date at 00:00:00, the last at
// 23:59:59 once normalised. Window thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ISettings.h"
#include "session/DateRange.h"

namespace kestrune {

struct OpenArchiveChoice {
  std::string archive;
  int rangeCode = kDateRangeToday;
  int64_t rangeStart = 0;
  int64_t rangeEnd = 0;
  uint32_t dayMask = 127;
  uint32_t fromSeconds = 0;
  uint32_t toSeconds = 86399;
};

class OpenArchiveDlgModel {
 public:
  using Clock = std::function<int64_t()>;

  // Opens on the remembered choices. `archives` in any order (the list shows them sorted);
  // `dayMask` is the session's weekday mask; `clock` gives now in calendar seconds (the
  // system clock when empty).
  OpenArchiveDlgModel(ISettings& settings, std::vector<std::string> archives, uint32_t dayMask,
                      Clock clock = {});

  const std::vector<std::string>& GetArchives() const { return archives_; }
  // The selected archive, empty when the list is empty.
  std::string GetArchive() const;
  // Selects the list entry equal to `name`; false (selection unchanged) when there is none.
  [[nodiscard]] bool SelectArchive(const std::string& name);

  int GetRangeCode() const { return rangeCode_; }
  // Choosing a range: the current dates are normalised, the code taken; for 1..6 the dates
  // are computed from now, for 0 they keep their values. Then the code and the dates are
  // remembered. False (nothing changed) for a code outside 0..6.
  [[nodiscard]] bool ChooseRange(int code);
  bool AreDatesEnabled() const { return rangeCode_ == kDateRangeSelected; }
  int64_t GetFirst() const { return first_; }
  int64_t GetLast() const { return last_; }
  // The date pickers, only while the range code is 0; false for an invalid date.
  [[nodiscard]] bool SetFirstDate(const LocalDate& date);
  [[nodiscard]] bool SetLastDate(const LocalDate& date);

  uint32_t GetDayMask() const { return dayMask_; }
  // Day 1 = Sunday ... 7 = Saturday (the boxes "Mon".."Sat" are days 2..7, "Sun" day 1). The
  // boxes are read back into the mask, so bits above the seven days are dropped.
  bool IsDayChecked(int day) const;
  void SetDayChecked(int day, bool checked);
  // "Weekend/weekdays": 127 -> 62 -> 65 -> 0 -> 127; any other mask becomes 127.
  void CycleDays();

  // The time pickers, seconds since midnight (0..86399); they open at 0 and 86399.
  uint32_t GetFromTime() const { return fromSeconds_; }
  uint32_t GetToTime() const { return toSeconds_; }
  [[nodiscard]] bool SetFromTime(uint32_t seconds);
  [[nodiscard]] bool SetToTime(uint32_t seconds);

  // OK: normalises the dates, remembers the range, dates and archive, and returns the choice.
  OpenArchiveChoice Accept();

 private:
  int64_t Now() const;
  void Normalise();
  void RememberRange();
  LocalDate ReadDate(const char* yearKey, const char* monthKey, const char* dayKey, const LocalDate& today);

  ISettings& settings_;
  Clock clock_;
  std::vector<std::string> archives_;
  int selected_ = -1;
  int rangeCode_ = kDateRangeToday;
  int64_t first_ = 0;
  int64_t last_ = 0;
  uint32_t dayMask_ = 127;
  uint32_t fromSeconds_ = 0;
  uint32_t toSeconds_ = 86399;
};

}  // namespace kestrune

/*
 * Fills a SystemTimeRecord from the realtime clock, broken down in the local zone. On any failure
 * it returns the all-zero record instead of a partly filled one.
 */
#include "foundation/SystemTimeRecord.h"

#include <ctime>

namespace kestrune {

SystemTimeRecord GetLocalSystemTime() {
  SystemTimeRecord record;
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
    return record;
  }
  std::tm local{};
  // A year outside 0-65535 cannot fit the 16-bit field, so it also yields the zero record.
  if (localtime_r(&now.tv_sec, &local) == nullptr || local.tm_year + 1900 < 0 ||
      local.tm_year + 1900 > 0xFFFF) {
    return record;
  }
  record.year = static_cast<uint16_t>(local.tm_year + 1900);
  record.month = static_cast<uint16_t>(local.tm_mon + 1);
  record.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
  record.day = static_cast<uint16_t>(local.tm_mday);
  record.hour = static_cast<uint16_t>(local.tm_hour);
  record.minute = static_cast<uint16_t>(local.tm_min);
  // A leap second reads as second 59, as the clock of the record cannot show 60.
  record.second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  // The nanoseconds below one second become 0-999 milliseconds.
  record.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1'000'000);
  return record;
}

}  // namespace kestrune

// The local time-zone rules that decide the daylight-saving flag of a time value and the shift
// between wall-clock time and ticks (which count local standard time).
//
// The process-wide record (Local()) is read once, on first use, from the POSIX TZ rule of the
// local zone: the TZ variable when set (a rule such as "EST5EDT,M3.2.0,M11.1.0", a zone name
// such as "America/New_York", or ":name"), otherwise the footer of the TZif file behind
// /etc/localtime. It never changes afterwards and may be read by any thread without locking.
// Whatever cannot be read or understood leaves a zone without rules and with no offset (UTC),
// the way the C library treats an unknown zone.
//
// Biases are signed minutes with the convention UTC = local standard time + bias; the
// daylight bias is added on top while daylight-saving time is in force (usually -60), the
// standard bias outside it (0 here).
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrune {

// A yearly transition: the occurrence-th weekday of a month at a time of day. Occurrence 5
// means the last such weekday. The time of day may lie outside 0-24 h (hour -167..167, with
// minute and second carrying the same sign) and then falls on an earlier or later day.
// Month 0 means the zone has no such rule.
struct TimeZoneRule {
  int month = 0;       // 1-12, 0 = none
  int dayOfWeek = 0;   // 0-6, 0 = Sunday
  int occurrence = 0;  // 1-5, 5 = last
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const TimeZoneRule&) const = default;
};

class TimeZoneRecord {
 public:
  int bias = 0;          // minutes; the main bias, unused by the tick arithmetic
  int standardBias = 0;  // minutes
  int daylightBias = 0;  // minutes
  TimeZoneRule standardRule;  // when daylight-saving time ends (stated in daylight time)
  TimeZoneRule daylightRule;  // when it starts (stated in standard time)
  // The zone's rule was written backwards and read the other way round (see FromPosixRule): the
  // C library's daylight flag then means the opposite of ours.
  bool daylightReversed = false;

  bool HasStandardRule() const { return standardRule.month != 0; }
  bool HasDaylightRule() const { return daylightRule.month != 0; }

  // The record of this process, read on first use (thread-safe).
  static const TimeZoneRecord& Local();

  // Builds the record the way Local() does for a TZ value (nullptr = TZ not set).
  static TimeZoneRecord FromEnvironment(const char* tz);

  // Parses a POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3", "<+0530>-5:30"). False for text
  // that is not a rule; `out` is then unchanged. Day-of-year transitions ("Jn", "n") cannot
  // be expressed as weekday rules: such a zone keeps its standard offset without rules. A rule
  // whose daylight offset lies behind its standard one ("IST-1GMT0,M10.5.0,M3.5.0/1") is read
  // the other way round: the winter offset is standard time, the summer one daylight time, so
  // the daylight bias is always negative.
  [[nodiscard]] static bool FromPosixRule(std::string_view rule, TimeZoneRecord& out);

  // Reads a TZif file and takes the rule of its footer; a file without a usable footer
  // gives the offset of its last transition without rules. False when the file cannot be
  // read or is not TZif; `out` is then unchanged.
  [[nodiscard]] static bool FromTzifFile(const char* path, TimeZoneRecord& out);

  // Ticks (local standard time) at which the rule falls in `year`.
  static int64_t ResolveRule(const TimeZoneRule& rule, int64_t year);

  // Whether standard-time ticks lie in daylight-saving time; false for a zone that lacks
  // either rule.
  bool IsDaylight(int64_t standardTicks) const;
};

}  // namespace kestrune

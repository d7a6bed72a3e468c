// A moment of the recordings to the millisecond, as milliseconds since 1970-01-01 00:00 UTC
// (calendar seconds x 1000), and its two texts: the UTC form of links,
// "YYYY-MM-DDTHH:MM:SS.mmmZ", and the local form of connection files, kestrune-cli and boxes,
// "YYYY-MM-DD HH:MM:SS.mmm" (local time, as the files' dates are).
//
// Parsing is strict: every field has its digits, a real date from 1900 on, hours 0-23, minutes
// and seconds 0-59; the fraction has one to three digits (tenths, hundredths or thousandths). A
// local time that a daylight-saving change skips is read as the C library reads it (an hour
// later).
// Pure functions of the local zone; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::moment_time {

// "YYYY-MM-DDTHH:MM:SS.mmmZ"; empty for a year outside 0..9999.
std::string FormatUtc(int64_t ms);
// "YYYY-MM-DDTHH:MM:SS[.f{1,3}]Z".
std::optional<int64_t> ParseUtc(std::string_view text);

// "YYYY-MM-DD HH:MM:SS.mmm" in local time; empty when the library cannot convert it.
std::string FormatLocal(int64_t ms);
// "YYYY-MM-DD HH:MM:SS[.f{1,3}]" in local time (years 1900-9999).
std::optional<int64_t> ParseLocal(std::string_view text);

// The whole calendar seconds of a moment (rounded down, also before 1970).
constexpr int64_t SecondsOf(int64_t ms) { return ms >= 0 || ms % 1000 == 0 ? ms / 1000 : ms / 1000 - 1; }

// The moment falls within the years a recording's start time can have in this process (the
// local year when it started, give or take 15): no recording holds a moment outside them.
bool WithinRecordingYears(int64_t ms);
// The first and last of those years, for the texts that name them.
int FirstRecordingYear();
int LastRecordingYear();

}  // namespace kestrune::moment_time

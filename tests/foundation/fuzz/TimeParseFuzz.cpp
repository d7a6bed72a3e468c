// Time parsing on arbitrary formats and texts: the input is a format, a NUL, then the text, which
// is handed over without a terminator (with its length) and once more as a C string. Whatever
// Parse leaves in a value then goes through the other conversions. Beyond crashes and sanitizer
// reports, a finding is output that overruns or is not terminated, or a value that does not come
// back the same from its packed form, its compact form or its ticks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/AbsoluteTime.h"
#include "foundation/RelativeTime.h"
#include "tests/support/FuzzTarget.h"

using namespace kestrune;

namespace {

template <typename Time>
void CheckConversions(const Time& time, const std::string& format) {
  for (const int size : {1, 7, 64}) {
    std::unique_ptr<char[]> buffer(new char[size_t(size)]);
    std::memset(buffer.get(), 'x', size_t(size));
    const int written = time.Format(format.c_str(), buffer.get(), size);
    FUZZ_CHECK(written < size);
    FUZZ_CHECK(std::memchr(buffer.get(), '\0', size_t(size)) != nullptr);
    if (written >= 0) FUZZ_CHECK(std::strlen(buffer.get()) == size_t(written));
  }

  Time packed;
  FUZZ_CHECK(packed.SetPacked(time.GetPacked()));
  FUZZ_CHECK(packed == time);

  char compact[6];
  if (time.GetCompact(compact)) {
    Time back;
    FUZZ_CHECK(back.SetCompact(compact));
    FUZZ_CHECK(back == time);
  }

  const int64_t ticks = time.GetTicks();
  if (ticks != 0) {
    Time back;
    if (back.SetTicks(ticks)) FUZZ_CHECK(back.GetTicks() == ticks);
  }
  (void)time.GetDayOfWeek();
  FUZZ_CHECK(time.GetDayName() != nullptr && time.GetMonthName() != nullptr);
}

template <typename Time>
void ParseBoth(const std::string& format, const uint8_t* text, size_t length) {
  // The text exactly as long as it is, without a terminator (an empty one is a lone NUL, as a
  // length of 0 asks for a terminated text).
  std::unique_ptr<char[]> exact(new char[length > 0 ? length : 1]());
  if (length > 0) std::memcpy(exact.get(), text, length);
  Time time;
  (void)time.Parse(format.c_str(), exact.get(), int(length));
  CheckConversions(time, format);

  const std::string terminated(reinterpret_cast<const char*>(text), length);
  Time again;
  (void)again.Parse(format.c_str(), terminated.c_str(), 0);
  CheckConversions(again, format);
}

}  // namespace

KESTRUNE_FUZZ_TARGET(ParseTime) {
  const auto* end = static_cast<const uint8_t*>(std::memchr(data, '\0', size));
  if (end == nullptr || size > 4096) return 0;
  const std::string format(reinterpret_cast<const char*>(data), size_t(end - data));
  const uint8_t* text = end + 1;
  const size_t length = size - size_t(text - data);
  ParseBoth<AbsoluteTime>(format, text, length);
  ParseBoth<RelativeTime>(format, text, length);
  return 0;
}

// The date and time a user types into "Go to date and time...", read in the forms the player
// itself prints, and in no other: ISO 8601 ("2026-12-07T19:34:30", or with spaces in place of
// the T, as many as the list leaves between its columns), and the segment list's row copied
// as it stands ("Mon 12/07/2026 19:34:30 s": the weekday and the daylight-saving marker may be
// there or not). Seconds may be left out. Whatever else is typed is refused, never guessed at:
// the dialog then says which form it expects. (The locale's own forms are the window's part.)
// Any thread.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/SystemTimeRecord.h"

namespace kestrune {

// The local date and time named (the weekday and milliseconds left 0). Nothing for text in no known form, or for a date
// or time that does not exist (February 30, 24:00).
[[nodiscard]] std::optional<SystemTimeRecord> ParseMomentText(std::string_view text);

// The form the dialog asks for when it cannot read the text.
inline constexpr const char* kMomentTextExample = "2026-12-07 19:34:30";

}  // namespace kestrune

// Text from a file or a server made safe to print on a terminal: control characters would
// otherwise act (ESC sequences set the window title, clear the screen, move the cursor; BEL
// rings). Every C0 control character and DEL, every C1 control (U+0080-U+009F), every byte that
// is not part of valid UTF-8, and the backslash itself are written as "\xHH" (one per byte,
// lower-case hex), so the shown text is unambiguous; other characters, UTF-8 included, stay as
// they are. Pure; usable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

std::string EscapeForTerminal(std::string_view text);

}  // namespace kestrune

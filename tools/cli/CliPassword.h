// Reads a password from standard input for commands that are not given one on the command line
// (an argument is visible to other users of the machine, in ps and /proc).
//
// One line is read, up to its newline (which is dropped) or the end of the input; at most
// kCliPasswordMaxBytes bytes, so input without a line end cannot grow without limit. When
// standard input is a terminal, "Password: " is shown on standard error and what is typed is not
// echoed; the terminal is set back afterwards, also when a signal ends the program meanwhile.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/Result.h"

namespace kestrune {

inline constexpr size_t kCliPasswordMaxBytes = 1024;

// The password, or why there is none (no input, a line too long, a read error).
Result<std::string> CliReadPassword();

}  // namespace kestrune

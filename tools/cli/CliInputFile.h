// Input files of the command-line tool: where a command expects a file, only a regular file is
// taken. A FIFO, a device or a folder is refused at once, before a read could block on it or
// run on without end (/dev/zero), and the check and the reading use the same open file.
#pragma once

#include <sys/types.h>

#include <string>

#include "foundation/Result.h"

namespace kestrune {

// Opens `path` for reading. The descriptor of a regular file (blocking reads, closed on exec),
// or why not: the system's reason, or "not a regular file (a FIFO)" and the like. The caller
// closes the descriptor.
Result<int> CliOpenInputFile(const std::string& path);

// Whether `path` names the same file (device and inode) as the open descriptor `fd`; false when
// `path` does not exist. Commands refuse to write their output over their own input.
[[nodiscard]] bool CliIsSameFile(int fd, const std::string& path);

// Whether the paths name the same existing file.
[[nodiscard]] bool CliIsSameFile(const std::string& a, const std::string& b);

}  // namespace kestrune

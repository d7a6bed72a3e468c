// Opening the simulator's input files (users, email settings, segment audio) safely: only a
// regular file is opened (a FIFO or a device is refused before it can block), and a whole-file
// read stops at a size limit, so a mistaken path never hangs or exhausts the server.
// Failures: a short reason ("not a regular file", "larger than N bytes", the system's text).
// Any thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/Result.h"

namespace kestrune {

// Limits for what the simulator reads whole.
inline constexpr uint64_t kSimTextFileLimit = 1 << 20;              // users, email settings
inline constexpr uint64_t kSimSegmentFileLimit = uint64_t(1) << 30;  // one segment's MP3 file

// Opens `path` for reading when it is a regular file; the file and its size.
Result<> OpenRegularFile(const std::string& path, std::FILE*& file, uint64_t& size);

// Reads the whole regular file `path` of at most `maxBytes` bytes.
Result<> ReadRegularFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out);
Result<> ReadRegularFile(const std::string& path, uint64_t maxBytes, std::string& out);

}  // namespace kestrune

// The progress line the status dialog shows under the text of a save or a mail's preparation:
// which cue list entry is being written, of how many, and how much audio reached the file so
// far, e.g. "Entry 2 of 5, 1.4 MB written". Sizes count in units of 1024: whole KB below one
// MB, MB with one decimal (rounded down, so a figure never runs ahead of the file) from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrune {

// `entry` counts from 1; 0 (no entry started yet) leaves the entry part out.
[[nodiscard]] std::string SaveProgressText(size_t entry, size_t count, uint64_t bytesWritten);

}  // namespace kestrune

// Builds the demo archive set: a few archives covering the last days with segments of varied
// length, some of them skim, whose audio speaks the time it was recorded every ten seconds,
// so that a listener hears whether seeking landed where it should. Speech comes from
// espeak-ng and is encoded to constant-bit-rate MP3 by lame. Also writes a users file and an
// email-settings file beside the archives.
// Failure: false with a message on standard error (a tool missing, a file not writable);
// what was written before stays. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace kestrune {

[[nodiscard]] bool MakeDemoArchives(const std::string& dir, uint32_t days);

}  // namespace kestrune

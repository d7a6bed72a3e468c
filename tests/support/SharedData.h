// The test data shared beside the checkout (KESTRUNE_SHARED_DIR, by default ../shared): its
// testdata/mp3-conformance/ holds the MPEG audio conformance bitstreams of ISO/IEC 11172-4 with
// their reference PCM, and further MPEG-2 and damaged streams. A clone of the project without
// that folder still runs its tests: each test that needs a stream begins with
// KESTRUNE_REQUIRE_CONFORMANCE_STREAMS() and reports itself skipped, naming the folder it
// looked for.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

inline std::string ConformanceDir() { return std::string(KESTRUNE_SHARED_DIR) + "/testdata/mp3-conformance"; }

// A stream or reference below the conformance folder, e.g. "iso11172-4/l3-compl.bit".
inline std::string ConformanceFile(const std::string& relative) { return ConformanceDir() + "/" + relative; }

inline bool HaveConformanceStreams() { return std::filesystem::is_directory(ConformanceDir()); }

}  // namespace testsupport

// Skips the running test (from its body or its fixture's SetUp) when the conformance streams are
// not there.
#define KESTRUNE_REQUIRE_CONFORMANCE_STREAMS()                                                      \
  do {                                                                                             \
    if (!::testsupport::HaveConformanceStreams())                                                  \
      GTEST_SKIP() << "the MPEG audio conformance streams are not there: " << ::testsupport::ConformanceDir(); \
  } while (0)

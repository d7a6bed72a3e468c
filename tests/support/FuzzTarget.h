// One fuzz entry, two builds. A fuzz source writes
//
//   KESTRUNE_FUZZ_TARGET(DecodeConversation) { ... use data and size ...; return 0; }
//
// In the libFuzzer binary (KESTRUNE_FUZZER defined, see kestrune_fuzz_target) the body is what
// LLVMFuzzerTestOneInput runs. In the library's GoogleTest binary it becomes the test
// FuzzReplay.<Name>, which feeds every file of the target's corpus/ and regressions/ folders
// (KESTRUNE_FUZZ_DATA) through the same body, so the plain and sanitizer passes replay each
// seed and each input that once failed. Each input is handed over in a buffer of exactly its
// size, so that a read past its end is caught by AddressSanitizer.
//
// A body reports a broken promise of the code under test with FUZZ_CHECK, which aborts in the
// fuzzer (a finding) and fails the test in the replay.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(KESTRUNE_FUZZER)

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: FUZZ_CHECK failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

#define KESTRUNE_FUZZ_TARGET(Name)                                                     \
  static int Name(const uint8_t* data, size_t size);                                   \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {            \
    return Name(data, size);                                                           \
  }                                                                                    \
  static int Name(const uint8_t* data, size_t size)

#else

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Files.h"

#define FUZZ_CHECK(condition) \
  do {                          \
    EXPECT_TRUE(condition);     \
  } while (false)

namespace testsupport {

// Runs `entry` on every file of `dataDir`/corpus and `dataDir`/regressions, in name order.
// Fails when the corpus is missing or empty (a wrong path would otherwise pass unseen).
inline void ReplayFuzzInputs(const std::filesystem::path& dataDir, int (*entry)(const uint8_t*, size_t)) {
  size_t seeds = 0;
  for (const char* folder : {"corpus", "regressions"}) {
    const std::filesystem::path dir = dataDir / folder;
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(dir)) {
      if (item.is_regular_file()) files.push_back(item.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      SCOPED_TRACE(file.string());
      const std::vector<uint8_t> bytes = ReadBytes(file);
      std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
      std::copy(bytes.begin(), bytes.end(), exact.get());
      (void)entry(exact.get(), bytes.size());
      if (std::string(folder) == "corpus") ++seeds;
    }
  }
  EXPECT_GT(seeds, 0u) << "no seed inputs in " << (dataDir / "corpus");
}

}  // namespace testsupport

#define KESTRUNE_FUZZ_TARGET(Name)                                                    \
  static int Name(const uint8_t* data, size_t size);                                  \
  TEST(FuzzReplay, Name) { testsupport::ReplayFuzzInputs(KESTRUNE_FUZZ_DATA, &Name); } \
  static int Name(const uint8_t* data, size_t size)

#endif

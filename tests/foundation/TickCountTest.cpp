#include "foundation/TickCount.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

TEST(TickCount, AdvancesAtLeastBySleptTime) {
  const uint32_t start = GetTickCountMs();
  SleepMs(30);
  // Both readings are truncated to whole milliseconds, so allow one.
  EXPECT_GE(TicksSinceMs(start), 29u);
}

}  // namespace

#include "foundation/TickCount.h"

#include <gtest/gtest.h>

namespace {

TEST(TickCount, AdvancesAtLeastBySleptTime) {
  const uint32_t start = GetTickCountMs();
  SleepMs(30);
  // Both readings are truncated to whole milliseconds, so allow one.
  EXPECT_GE(TicksSinceMs(start), 29u);
}

TEST(TickCount, ElapsedSurvivesWrapAround) {
  // The unsigned difference callers use: a start just before the wrap, now just after it.
  const uint32_t start = 0xFFFFFFF0u;
  const uint32_t now = 0x00000010u;
  EXPECT_EQ(static_cast<uint32_t>(now - start), 0x20u);
}

}  // namespace

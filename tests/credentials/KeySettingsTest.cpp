// The key texts come from the application profile, with the built-in values as defaults.
#include "credentials/KeySettings.h"

#include <gtest/gtest.h>

#include "foundation/MemorySettings.h"

using namespace kestrune;

namespace {

TEST(KeySettingsTest, ProfileValuesOverrideTheBuiltInKeyTexts) {
  EXPECT_EQ(KeyText(KeyTextId::PcKeyFallback), "NOVOLID");
  EXPECT_EQ(KeyText(KeyTextId::UserNameKey), "Ux5Rq");
  EXPECT_EQ(KeyText(KeyTextId::EmailServiceKey), "pearl");

  MemorySettings profile;
  SetAppSettings(&profile);
  ASSERT_TRUE(profile.WriteString("Keys", "EmailServiceKey", "opals"));
  ASSERT_TRUE(profile.WriteString("Keys", "UserNameKey", ""));  // empty: the default holds
  EXPECT_EQ(KeyText(KeyTextId::EmailServiceKey), "opals");
  EXPECT_EQ(KeyText(KeyTextId::UserNameKey), "Ux5Rq");
  SetAppSettings(nullptr);
  EXPECT_EQ(KeyText(KeyTextId::EmailServiceKey), "pearl");
}

}  // namespace

// The result type: a value and a reason never mix, also when the value is itself a text.
#include "foundation/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace kestrune;

namespace {

Result<> Check(int n) {
  if (n < 0) return Failure{"negative"};
  return {};
}

Result<std::string> Name(int n) {
  if (n == 0) return Failure{"zero"};
  return std::string(n == 1 ? "" : "many");
}

TEST(Result, SuccessAndFailureCarryWhatTheySay) {
  EXPECT_TRUE(Check(1));
  EXPECT_EQ(Check(1).Reason(), "");
  const Result<> failed = Check(-1);
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.Reason(), "negative");
}

TEST(Result, ATextValueIsNeverTakenForAReason) {
  // An empty value is still a success, and a failure has no value.
  const Result<std::string> empty = Name(1);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
  EXPECT_EQ(empty.Reason(), "");
  EXPECT_EQ(Name(2).Value(), "many");
  const Result<std::string> zero = Name(0);
  EXPECT_FALSE(zero.Ok());
  EXPECT_EQ(zero.Reason(), "zero");
  EXPECT_THROW((void)zero.Value(), std::bad_variant_access);
}

TEST(Result, AValueThatOnlyMovesIsHandedOver) {
  Result<std::unique_ptr<int>> made(std::make_unique<int>(7));
  std::unique_ptr<int> taken = std::move(made).Value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 7);
}

}  // namespace

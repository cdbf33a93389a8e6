/*
 * Checks how nil errors print, how wrapping joins texts and keeps short names, and when a result
 * holds a value.
 */
#include "updagent/error.h"

#include <gtest/gtest.h>

namespace updagent {
namespace {

TEST(ErrorTest, NilErrorIsFalseAndPrintsNil) {
  Error nil;
  EXPECT_FALSE(nil);
  EXPECT_EQ(nil.Text(), "<nil>");
  EXPECT_FALSE(nil.Cause());
}

TEST(ErrorTest, WrapJoinsContextAndCauseAndKeepsShortNamesInChain) {
  Error cause("file not found", "ErrNotFound");
  Error wrapped = Error::Wrap("reading index", cause);
  // The middle error has no short name, so finding "ErrNotFound" proves that the search walks past
  // it to the innermost cause.
  Error outer = Error::Wrap("update cycle", wrapped, "ErrCycle");
  EXPECT_EQ(outer.Text(), "update cycle: reading index: file not found");
  EXPECT_TRUE(outer.Is("ErrNotFound"));
  EXPECT_TRUE(outer.Is("ErrCycle"));
  EXPECT_FALSE(outer.Is("Validation"));
  EXPECT_EQ(outer.Cause().Cause().ShortName(), "ErrNotFound");
}

TEST(ResultTest, HoldsValueOrError) {
  Result<int> good = 5;
  EXPECT_TRUE(good.ok());
  EXPECT_EQ(*good, 5);
  Result<int> bad = Error("boom");
  EXPECT_FALSE(bad.ok());
  EXPECT_FALSE(bad.has_value());
  // The fallback is returned because an error alone leaves the value unset.
  EXPECT_EQ(bad.value_or(7), 7);
  EXPECT_EQ(bad.error().Text(), "boom");
}

}  // namespace
}  // namespace updagent

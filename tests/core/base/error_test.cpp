#include "core/base/error.h"

#include <gtest/gtest.h>

namespace parivex {
namespace {

Result<int> half(int v) {
  if (v % 2) return Error("odd value " + std::to_string(v));
  return v / 2;
}

TEST(Error, EmptyMeansSuccessAndWrapKeepsIt) {
  Error ok;
  EXPECT_TRUE(ok.Ok());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ok.Wrap("config").Ok());
}

TEST(Error, WrapPrefixesContext) {
  Error e = Error("file not found").Wrap("open settings").Wrap("config");
  EXPECT_TRUE(e);
  EXPECT_EQ(e.Message(), "config: open settings: file not found");
}

TEST(Result, HoldsValueOrError) {
  Result<int> good = half(8);
  ASSERT_TRUE(good.Ok());
  EXPECT_EQ(*good, 4);
  EXPECT_TRUE(good.Err().Ok());

  Result<int> bad = half(3);
  ASSERT_FALSE(bad.Ok());
  EXPECT_EQ(bad.Err().Message(), "odd value 3");
}

}  // namespace
}  // namespace parivex

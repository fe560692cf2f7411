/*
 * Pins down the arithmetic and ordering of Demand, where unlimited absorbs additions and
 * subtractions of a count and results stay between none and unlimited.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/publish/Demand.h"

using pub::Demand;

TEST(Demand, ArithmeticSaturates) {
  // One below the largest 64-bit value, so adding 2 passes the limit by one and has to become
  // unlimited instead of wrapping to a negative number.
  const auto big = std::numeric_limits<std::int64_t>::max() - 1;
  struct Case {
    Demand result;
    Demand expected;
  } cases[] = {
      {Demand::max(2) + Demand::max(3), Demand::max(5)},
      {Demand::max(2) + Demand::unlimited(), Demand::unlimited()},
      {Demand::max(big) + Demand::max(2), Demand::unlimited()},  // overflow
      {Demand::unlimited() - Demand::max(5), Demand::unlimited()},
      {Demand::max(3) - Demand::max(5), Demand::none()},
      {Demand::max(3) - Demand::unlimited(), Demand::none()},
      {Demand::max(3) - 1, Demand::max(2)},
      {Demand::none() + 1, Demand::max(1)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected);
}

TEST(Demand, UnlimitedComparesAboveEveryCount) {
  EXPECT_GT(Demand::unlimited(), Demand::max(std::numeric_limits<std::int64_t>::max() - 1));
  EXPECT_GT(Demand::unlimited(), 1000);
  EXPECT_FALSE(Demand::unlimited() == 0);
  EXPECT_LT(Demand::max(1), Demand::max(2));
  EXPECT_EQ(Demand::none(), 0);
  EXPECT_FALSE(Demand::none().isPositive());
  EXPECT_TRUE(Demand::unlimited().isPositive());
  EXPECT_EQ(Demand::max(4).count(), 4);
  // count() is empty for unlimited, so callers have to check it before using the number.
  EXPECT_FALSE(Demand::unlimited().count().has_value());
}

TEST(DemandDeathTest, NegativeCountIsAProgrammingError) {
  // The process has to die with this message; the macro runs the statement in a child process, so
  // the test run goes on.
  EXPECT_DEATH(Demand::max(-1), "must not be negative");
}

/*
 * Checks that an index set stays sorted and free of duplicates through adding, removing and
 * building from a range.
 */
#include <gtest/gtest.h>

#include "platform/foundation/PFIndexSet.h"

TEST(PFIndexSet, KeepsIndicesSortedAndUnique) {
  PFIndexSet set{5, 1, 3, 1};
  set.addIndex(2);
  set.addIndex(5);
  EXPECT_EQ(std::vector<std::size_t>(set.begin(), set.end()), (std::vector<std::size_t>{1, 2, 3, 5}));
  // Neighbouring indices are joined into a run: 1, 2 and 3 print as 1-3.
  EXPECT_EQ(set.description(), "(1-3, 5)");
  set.removeIndex(2);
  // Removing an absent index changes nothing.
  set.removeIndex(9);
  EXPECT_EQ(set, (PFIndexSet{1, 3, 5}));
  EXPECT_TRUE(set.containsIndex(3));
  EXPECT_FALSE(set.containsIndex(2));
  EXPECT_EQ(set.firstIndex(), 1u);
  EXPECT_EQ(set.lastIndex(), 5u);

  EXPECT_EQ(PFIndexSet::indexSetWithIndexesInRange(4, 3), (PFIndexSet{4, 5, 6}));
  const PFIndexSet empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.firstIndex(), std::nullopt);
  EXPECT_EQ(empty.description(), "()");
}

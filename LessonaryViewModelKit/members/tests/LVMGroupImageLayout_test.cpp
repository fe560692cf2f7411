// Where a group picture puts its faces, rings and badge, for the sizes the
// groups list and the share targets draw.
#include <gtest/gtest.h>

#include "LessonaryViewModelKit/members/groups/LVMGroupImageGenerator.h"

namespace {

PFRect lvmRect(double x, double y, double width, double height) { return {{x, y}, {width, height}}; }

}  // namespace

TEST(LVMGroupImageLayoutTest, FacesOverlapByAStepAndTheBadgeSitsInTheLowerTrailingCorner) {
  struct Case {
    std::size_t faces;
    PFSize faceSize;
    PFSize canvas;
  };
  // 44-point faces: ring 2, margin 4, step 17. 90-point faces: ring 4, margin 8, step 33.
  const Case cases[] = {
      {1, {44, 44}, {52, 44}},  {2, {44, 44}, {69, 44}},  {3, {44, 44}, {86, 44}},
      {2, {90, 90}, {139, 90}}, {3, {90, 90}, {172, 90}},
  };
  for (const auto& c : cases) {
    const auto layout = LVMGroupImageGenerator::layoutForFaceCount(c.faces, c.faceSize, false, false);
    EXPECT_EQ(layout.canvas, c.canvas) << c.faces << " faces of " << c.faceSize.width;
    ASSERT_EQ(layout.faces.size(), c.faces);
    for (std::size_t i = 0; i < c.faces; ++i)
      EXPECT_EQ(layout.faces[i],
                lvmRect(layout.margin + layout.step * static_cast<double>(i), 0, c.faceSize.width, c.faceSize.height));
    EXPECT_FALSE(layout.badge);
  }
  const auto small = LVMGroupImageGenerator::layoutForFaceCount(2, {44, 44}, true, false);
  EXPECT_EQ(small.ring, 2);
  EXPECT_EQ(small.margin, 4);
  EXPECT_EQ(small.step, 17);
  ASSERT_TRUE(small.badge);
  EXPECT_EQ(*small.badge, lvmRect(51, 26, 18, 18));
  const auto mirrored = LVMGroupImageGenerator::layoutForFaceCount(2, {44, 44}, true, true);
  ASSERT_TRUE(mirrored.badge);
  EXPECT_EQ(*mirrored.badge, lvmRect(0, 26, 18, 18)) << "right to left: the badge goes to the left";
}

// The palettes, the class gradients and the squircle clip.

#include <gtest/gtest.h>

#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "LessonaryViewModelKit/foundation/colors/LVMSquircleFactory.h"
#include "MentorixKit/core/drawing/MXKRasterColor.h"
#include "MentorixKit/core/drawing/MXKRasterUIPrimitives.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKColorPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKGraphicsContextPrimitives.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFGraphicsContext.h"

namespace {

// Installs the raster drawing primitives before each test, since the colours and graphics contexts
// used here are made through the shared MXK set-up. The other services are left null, so a test in
// this fixture can't rely on them.
class LVMColorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(
        std::make_shared<MXKRasterUIPrimitives>(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr));
  }
};

// Red, green, blue and alpha, each from 0 to 1, in that order; index 3 is the alpha.
std::vector<double> rgba(const LVMColors::ColorRef& color) { return color->CGColor()->components(); }

}  // namespace

// Order is part of the contract: a colour that moves to another index fails here even if the
// palette still holds the same set.
TEST_F(LVMColorsTest, PalettesHoldTheirColoursInOrder) {
  const auto members = LVMColors::classMemberColors();
  const std::vector<std::vector<int>> bytes = {{248, 101, 100}, {253, 149, 68}, {253, 186, 83}, {86, 192, 106},
                                               {44, 178, 235},  {179, 116, 217}, {243, 111, 184}};
  // Stops the test when the sizes differ, so the loop can't read past the end of the shorter list.
  ASSERT_EQ(members.size(), bytes.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    // The comparison is exact, with no tolerance. A channel of 248 has to be the double 248 /
    // 255.0, about 0.9725, and the alpha exactly 1.
    EXPECT_EQ(rgba(members[i]), (std::vector<double>{bytes[i][0] / 255.0, bytes[i][1] / 255.0, bytes[i][2] / 255.0, 1.0}))
        << i;
  }
  // Only the alpha is checked: the disabled avatar is translucent.
  EXPECT_DOUBLE_EQ(rgba(LVMColors::disabledAvatarColor())[3], 0.3);

  const auto classes = LVMColors::classBackgroundColors();
  const std::vector<LVMColors::ColorRef> expected = {
      LVMColors::classOrangeColor(), LVMColors::classRedColor(),  LVMColors::classPinkColor(),
      LVMColors::classPurpleColor(), LVMColors::classBlueColor(), LVMColors::classAquaColor(),
      LVMColors::classGreenColor(),  LVMColors::classGrayColor()};
  ASSERT_EQ(classes.size(), expected.size());
  // The palette is compared with the named colours one index at a time, so orange has to come
  // first and gray last.
  for (std::size_t i = 0; i < classes.size(); ++i) EXPECT_TRUE(LVMColorsAreEqual(classes[i], expected[i])) << i;
}

// A class colour becomes two gradient stops, the light one first. Aqua, pink and gray have a named
// pair; blue has none here and gets stops computed from the colour itself.
TEST_F(LVMColorsTest, NamedClassColoursHaveNamedGradientsAndOthersSaturatedOnes) {
  struct Row {
    LVMColors::ColorRef color, light, dark;
  };
  for (const Row& row : {Row{LVMColors::classAquaColor(), LVMColors::classAquaGradientLightColor(),
                             LVMColors::classAquaGradientDarkColor()},
                         Row{LVMColors::classPinkColor(), LVMColors::classPinkGradientLightColor(),
                             LVMColors::classPinkGradientDarkColor()},
                         Row{LVMColors::classGrayColor(), LVMColors::classGrayGradientLightColor(),
                             LVMColors::classGrayGradientDarkColor()}}) {
    auto stops = LVMColors::classGradientColorsForColor(row.color);
    // The stops are read by index below, so the count must hold first.
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_TRUE(LVMColorsAreEqual(stops[0], row.light));
    EXPECT_TRUE(LVMColorsAreEqual(stops[1], row.dark));
  }
  auto blue = LVMColors::classBlueColor();
  auto stops = LVMColors::classGradientColorsForColor(blue);
  ASSERT_EQ(stops.size(), 2u);
  auto primitives = LVMColors::colorPrimitives();
  // For blue, the first stop is the colour passed through the saturation call with 0.85 and the
  // second with 1.6.
  EXPECT_TRUE(LVMColorsAreEqual(stops[0], primitives->colorBySaturatingColorByPercentage(blue, 0.85)));
  EXPECT_TRUE(LVMColorsAreEqual(stops[1], primitives->colorBySaturatingColorByPercentage(blue, 1.6)));
  // If the primitives ignored the factor, both stops would be equal and the two checks above would
  // pass for nothing. This rules that out.
  EXPECT_FALSE(LVMColorsAreEqual(stops[0], stops[1]));
}

TEST_F(LVMColorsTest, ASquircleKeepsTheMiddleAndCutsTheCorners) {
  auto context = MXK::P()->UI()->graphicsContext();
  // At scale 1 the 100 by 100 points are 100 by 100 pixels, so the coordinates below count pixels.
  // The context is opaque, so a zero alpha later on can only come from the clip.
  context->beginContextWithSizeOpaqueScale({100, 100}, true, 1);
  auto icon = context->imageFromCurrentContext();
  context->endContext();
  ASSERT_TRUE(icon);

  auto clipped = LVMSquircleFactory::appIconSquircleForImage(icon);
  ASSERT_TRUE(clipped);
  auto pixels = clipped->CGImage();
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->width(), 100u);
  // Index 3 of a pixel is its alpha. Opposite corners are sampled, so a clip that is shifted to
  // one side would show.
  EXPECT_EQ(pixels->pixelAt(0, 0)[3], 0);     // corner cut
  EXPECT_EQ(pixels->pixelAt(99, 99)[3], 0);
  EXPECT_EQ(pixels->pixelAt(50, 50)[3], 255);  // middle kept
  EXPECT_EQ(pixels->pixelAt(50, 0)[3], 255);   // edges kept away from the corners
  // A radius of 23.3 reaches further than a round corner of that radius:
  // the point 7 in from the corner on the diagonal is cut.
  EXPECT_LT(pixels->pixelAt(6, 6)[3], 128);
  // The cut stays near the corner: 30 pixels in along the diagonal the icon is whole again.
  EXPECT_EQ(pixels->pixelAt(30, 30)[3], 255);

  // An empty or null image gives null rather than an empty picture, so callers have to check the
  // result.
  EXPECT_EQ(LVMSquircleFactory::squircleWithCornerRadiusForImage(10, MXKImages::emptyImage()), nullptr);
  EXPECT_EQ(LVMSquircleFactory::squircleWithCornerRadiusForImage(10, nullptr), nullptr);
}

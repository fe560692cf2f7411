/*
 * Pins down the answers of the no-op UI family, which stands in for a real interface with fixed
 * values, named colors and unsupported errors. MXKNoOpUIPrimitives hands out one object per
 * family, and the tests ask those objects for colors, fonts, layouts and the like. Operations that
 * cannot work still call their completion or fill in an error, so callers are not left waiting. A
 * last test covers the free helpers that turn colors into strings and hashes and classify
 * orientations.
 */
#include "MentorixKit/core/primitives/MXKNoOpUIPrimitives.h"

#include <gtest/gtest.h>

#include "MentorixKit/core/primitives/MXKApplicationLifecyclePrimitives.h"
#include "MentorixKit/core/primitives/MXKApplicationPrimitives.h"
#include "MentorixKit/core/primitives/MXKAttributedStringPrimitives.h"
#include "MentorixKit/core/observation/MXKCancelable.h"
#include "MentorixKit/core/primitives/MXKCollectionView.h"
#include "MentorixKit/core/primitives/MXKCollectionViewFlowLayout.h"
#include "MentorixKit/core/primitives/MXKCollectionViewPrimitives.h"
#include "MentorixKit/core/primitives/MXKColorPrimitives.h"
#include "MentorixKit/core/primitives/MXKDisplayPrimitives.h"
#include "MentorixKit/core/primitives/MXKFontPrimitives.h"
#include "MentorixKit/core/primitives/MXKGraphicsContextPrimitives.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/graphics/MXKInterfaceHelpers.h"
#include "MentorixKit/core/primitives/MXKNoOpColor.h"
#include "MentorixKit/core/primitives/MXKNoOpFont.h"
#include "MentorixKit/core/primitives/MXKNoOpWorkspacePrimitives.h"
#include "MentorixKit/core/primitives/MXKViewControllerPrimitives.h"
#include "MentorixKit/core/primitives/MXKWorkspaceUIPrimitives.h"
#include "platform/foundation/PFAttributedString.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// Works only on colors made by the no-op family, because the result of the cast is used without a
// null check.
std::string nameOf(const std::shared_ptr<MXKColor>& color) {
  return std::dynamic_pointer_cast<MXKNoOpColor>(color)->name();
}

TEST(NoOpPrimitives, ColoursAreNamedAfterTheirRequest) {
  MXKNoOpUIPrimitives ui;
  auto colors = ui.color();
  auto blue = colors->systemBlueColor();
  // A color's name records how it was asked for. Fractions are printed with two decimals, so 0.5
  // gives 0.50 and 1.0 / 3 gives 0.33, and an adjusted color appends the adjustment to the name of
  // its base.
  const struct {
    std::shared_ptr<MXKColor> color;
    const char* name;
  } table[] = {
      {colors->colorWithRedByteGreenByteBlueByteAlpha(255, 0, 16, 0.5), "R:255 G:0 B:16 A:0.50"},
      {colors->colorWithNameInBundle("Mascot", nullptr), "Asset: Mascot"},
      {colors->secondaryLabelColor(), "secondaryLabelColor"},
      {blue, "systemBlueColor"},
      {colors->systemRedColor(), "systemRedColor"},
      {colors->systemGreenColor(), "systemGreenColor"},
      {colors->systemPurpleColor(), "systemPurpleColor"},
      {colors->systemOrangeColor(), "systemOrangeColor"},
      {colors->whiteColor(), "whiteColor"},
      {colors->clearColor(), "clearColor"},
      {colors->colorByLighteningColorByPercentage(blue, 0.2), "systemBlueColor, Lightened by 0.20"},
      {colors->colorBySaturatingColorByPercentage(blue, 1.0 / 3), "systemBlueColor, Saturated by 0.33"},
      {colors->dynamicColorForColorTransformer(blue, [&](const auto&) { return colors->whiteColor(); }), "whiteColor"},
  };
  for (const auto& row : table) EXPECT_EQ(nameOf(row.color), row.name);

  // Asking twice makes two separate objects, so equality and hash have to rest on the name and not
  // on the address.
  auto again = colors->systemBlueColor();
  auto& a = *std::dynamic_pointer_cast<MXKNoOpColor>(blue);
  auto& b = *std::dynamic_pointer_cast<MXKNoOpColor>(again);
  EXPECT_NE(&a, &b);
  EXPECT_TRUE(a.isEqual(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a.isEqual(*std::dynamic_pointer_cast<MXKNoOpColor>(colors->clearColor())));
  EXPECT_EQ(a.description(), "<MXKNoOpColor: name=systemBlueColor>");
  // The underlying color is plain black even for blue; what was asked for survives only in the
  // name.
  EXPECT_EQ(blue->CGColor(), PFColor::black());
}

TEST(NoOpPrimitives, FamiliesAnswerTheirFixedValues) {
  MXKNoOpUIPrimitives ui;
  EXPECT_EQ(ui.color(), ui.color()) << "each family is made once";

  auto font = std::dynamic_pointer_cast<MXKNoOpFont>(ui.font()->systemFont());
  // The default system font is "System" at 12 points. Size takes part in equality, so 12.5 makes a
  // different font.
  EXPECT_TRUE(font->isEqual(MXKNoOpFont("System", 12)));
  EXPECT_FALSE(font->isEqual(MXKNoOpFont("System", 12.5)));
  EXPECT_EQ(font->hash(), MXKNoOpFont("System", 12).hash());
  EXPECT_EQ(std::dynamic_pointer_cast<MXKNoOpFont>(ui.font()->boldSystemFontOfSize(9))->name(), "Bold System");
  EXPECT_EQ(ui.font()->smallSystemFontSize(), 8.0);
  // No text is measured, so code that lays out by string width gets zero here.
  EXPECT_EQ(font->widthOfString("wide"), 0.0);

  auto lifecycle = ui.application()->lifecycle();
  // The lifecycle object must be the same on each call, since it holds the counter behind the task
  // identifiers.
  EXPECT_EQ(lifecycle, ui.application()->lifecycle());
  // Elements of a braced list are evaluated from left to right, which makes the expected order 1,
  // 2, 3 certain. Counting starts at 1, so none of these equals the invalid identifier 0 checked
  // below.
  const unsigned long ids[] = {lifecycle->beginBackgroundTaskWithNameExpirationHandler("a", nullptr),
                               lifecycle->beginBackgroundTaskWithNameExpirationHandler("b", nullptr),
                               lifecycle->beginBackgroundTaskWithNameExpirationHandler("c", nullptr)};
  EXPECT_EQ(std::vector<unsigned long>(std::begin(ids), std::end(ids)), (std::vector<unsigned long>{1, 2, 3}));
  EXPECT_EQ(lifecycle->invalidBackgroundTaskIdentifier(), 0u);
  EXPECT_TRUE(lifecycle->applicationSessionSceneIsConnected());
  EXPECT_TRUE(lifecycle->isApplicationForegrounded());
  EXPECT_FALSE(lifecycle->isApplicationBackgrounded());
  EXPECT_FALSE(ui.application()->isRightToLeft());

  // Unlike the fixed answers elsewhere, a flow layout has state: it starts at zero and gives back
  // what was set.
  auto layout = ui.collectionView()->makeFlowLayout();
  EXPECT_EQ(layout->itemSize(), PFSize{});
  EXPECT_EQ(layout->sectionInset(), MXKEdgeInsets{});
  layout->setItemSize({10, 20});
  layout->setMinimumLineSpacing(3);
  layout->setSectionInset({1, 2, 3, 4});
  EXPECT_EQ(layout->itemSize(), (PFSize{10, 20}));
  EXPECT_EQ(layout->minimumLineSpacing(), 3);
  EXPECT_EQ(layout->sectionInset(), (MXKEdgeInsets{1, 2, 3, 4}));
  // The view has a fixed size of 1000 by 1000, which does not depend on the layout's item size of
  // 10 by 20.
  EXPECT_EQ(ui.collectionView()->makeCollectionViewWithFlowLayout(layout)->size(), (PFSize{1000, 1000}));

  bool called = false;
  // Callers get a real object that they can cancel, although the sink is not called.
  auto cancelable = ui.display()->displayConnectionPublisherWithSinkBlock([&](const auto&) { called = true; });
  ASSERT_TRUE(cancelable);
  cancelable->cancel();
  EXPECT_FALSE(called);
  EXPECT_TRUE(ui.display()->systemDisplays().empty());
  EXPECT_TRUE(ui.viewController()->emptyViewController());
  EXPECT_FALSE(ui.graphicsContext()->currentContext());
  EXPECT_FALSE(ui.graphicsContext()->imageFromCurrentContext());

  bool iconAnswered = false;
  // The completion runs before the call returns, as the flag is checked straight afterwards. The
  // flag is needed because the check inside the block would pass unnoticed if the block never ran.
  ui.workspaceUI()->iconForURLCompletion(PFURL::fileURLWithPath("/a"), [&](auto icon) {
    iconAnswered = true;
    EXPECT_FALSE(icon);
  });
  EXPECT_TRUE(iconAnswered);
}

TEST(NoOpPrimitives, UnsupportedOperationsSayWhy) {
  MXKNoOpUIPrimitives ui;
  PFErrorRef error;
  // Failure is reported twice over: an empty result, and an error with the unsupported code and no
  // further details.
  EXPECT_FALSE(ui.attributedString()->attributedStringWithContentsOfURL(PFURL::fileURLWithPath("/a.rtf"), &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorUnsupported));
  EXPECT_TRUE(error->userInfo().empty());

  auto text = std::make_shared<PFMutableAttributedString>("see the link");
  const PFURL link = *PFURL::URLWithString("https://example.com/");
  // Ranges are a start and a length, so {4, 4} covers indexes 4 to 7, "the ". Index 5 therefore
  // carries the link and index 0 does not. The font range {0, 3} covers "see", which includes
  // index 1.
  ui.attributedString()->addLinkAttributeForURLToRangeOfString(link, {4, 4}, text);
  ui.attributedString()->addAttributeForFontToRangeOfString(ui.font()->systemFont(), {0, 3}, text);
  EXPECT_EQ(text->attributeAtIndex("NSLink", 5), PFValue(link));
  EXPECT_TRUE(text->attributeAtIndex("NSLink", 0).isNull());
  EXPECT_TRUE(text->attributeAtIndex("NSFont", 1).isObject());

  MXKNoOpWorkspacePrimitives workspace;
  PFErrorRef openError;
  // Nothing is opened, but the completion is still called, and before the call returns, with the
  // unsupported error.
  workspace.openURLCompletion(link, [&](PFErrorRef e) { openError = e; });
  ASSERT_TRUE(openError);
  EXPECT_TRUE(openError->isErrorWithDomainCode(LSKErrorDomain, LSKErrorUnsupported));
  EXPECT_FALSE(workspace.supportsObtainingApplicationHandlingURL());
  EXPECT_FALSE(workspace.URLOfDefaultApplicationForURL(link));
}

TEST(InterfaceHelpers, ColourStringsHashesAndOrientations) {
  EXPECT_EQ(MXKStringFromCGColor(nullptr), "NULL");
  EXPECT_EQ(MXKHashFromCGColor(nullptr), 0u);
  PFColor red(std::string("sRGB"), {1, 0, 0, 1});
  EXPECT_EQ(MXKStringFromCGColor(&red), "sRGB_1.000_0.000_0.000_1.000");
  // The color space name is optional. A missing one is written as NULL, followed by each component
  // with three decimals.
  PFColor unnamed(std::nullopt, {0.5});
  EXPECT_EQ(MXKStringFromCGColor(&unnamed), "NULL_0.500");
  // Zero is not reserved for a null color: this unnamed one hashes to 0 as well.
  EXPECT_EQ(MXKHashFromCGColor(&unnamed), 0u);
  // Starting from the hash of the name, each component multiplies by 3 and then applies xor with
  // its value. For 1, 0, 0, 1 the two zeros leave only their multiplications, which is the 3 * 3
  // in the middle.
  EXPECT_EQ(MXKHashFromCGColor(&red), ((((std::hash<std::string>()("sRGB") * 3) ^ 1) * 3 * 3) * 3) ^ 1);

  // Portrait covers 1 and 2, landscape 3 and 4. The values just outside, 0 and 5, are neither, so
  // one predicate is not the negation of the other.
  const struct {
    long value;
    bool portrait, landscape;
  } orientations[] = {{0, false, false}, {1, true, false}, {2, true, false},
                      {3, false, true},  {4, false, true}, {5, false, false}};
  for (const auto& o : orientations) {
    EXPECT_EQ(mxk_LSKInterfaceOrientationIsPortrait(o.value), o.portrait) << o.value;
    EXPECT_EQ(mxk_LSKInterfaceOrientationIsLandscape(o.value), o.landscape) << o.value;
  }
}

}  // namespace

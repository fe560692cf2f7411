// Avatar properties (key, equality) and their drawing with the raster
// primitives, checked on the decoded PNG.

#include <gtest/gtest.h>

#include <cmath>

#include "LessonaryViewModelKit/foundation/avatars/LVMFaceholeProperties.h"
#include "LessonaryViewModelKit/foundation/avatars/LVMGenerateFaceholeImageOperation.h"
#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "MentorixKit/core/drawing/MXKRasterUIPrimitives.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKGraphicsContextPrimitives.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/primitives/MXKNoOpColor.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {

// Only the drawing primitives are supplied; the other services stay null. This has to run before
// an avatar is drawn, because the operation finds its graphics context through the shared set-up.
void setUpDrawing() {
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(std::make_shared<MXKRasterUIPrimitives>(), nullptr,
                                                                   nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                   nullptr, nullptr, nullptr, nullptr));
}

struct RGBA {
  int r, g, b, a;
};

// Straight (not premultiplied) colour of a pixel of the decoded picture.
RGBA pixel(const PFImage& image, std::size_t x, std::size_t y) {
  // The four bytes of a pixel are blue, green, red and alpha, with the colours premultiplied by
  // the alpha.
  const std::uint8_t* p = image.pixelAt(x, y);
  const int a = p[3];
  // Divides the alpha back out, with a / 2 added to round to the nearest value. A stored 50 at
  // alpha 128 gives (12750 + 64) / 128 = 100. A fully transparent pixel gives 0, which avoids a
  // division by zero.
  auto straight = [a](int c) { return a == 0 ? 0 : (c * 255 + a / 2) / a; };
  return {straight(p[2]), straight(p[1]), straight(p[0]), a};
}

// The tolerance applies to each channel on its own and absorbs the small losses from
// premultiplying and rounding.
bool near(RGBA got, RGBA want, int tolerance = 3) {
  return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
         std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}

// Close to white and nearly opaque, so blended pixels at the rim of a letter are mostly left out
// of the count.
bool isWhite(RGBA c) { return c.a > 200 && c.r > 230 && c.g > 230 && c.b > 230; }

// Draws the properties as the avatar cache has them drawn and decodes the PNG.
PFImageRef drawnPicture(const LVMFaceholePropertiesRef& properties) {
  // The drawing runs on the background queue while the main loop is kept turning, so work posted
  // to the main thread can finish too. An operation that never finishes fails the expectation
  // instead of hanging the test.
  auto operation = std::make_shared<LVMGenerateFaceholeImageOperation>(properties);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  auto image = std::dynamic_pointer_cast<MXKImage>(operation->resultObject());
  // A missing result, or one that is no image, comes back as null, so callers assert on the
  // picture before they read pixels.
  if (!image) return nullptr;
  return MXKCGImageUtilities::createCGImageWithData(image->PNGRepresentation());
}

// The centre of the white pixels, and how many there are.
struct WhiteArea {
  double x = 0, y = 0;
  int count = 0;
};
// Adds up the coordinates of the white pixels and divides by their number: white at x = 40 and x =
// 50 gives a centre of 45.
WhiteArea whiteArea(const PFImage& image) {
  WhiteArea area;
  for (std::size_t y = 0; y < image.height(); ++y) {
    for (std::size_t x = 0; x < image.width(); ++x) {
      if (!isWhite(pixel(image, x, y))) continue;
      area.x += double(x);
      area.y += double(y);
      ++area.count;
    }
  }
  // Without white pixels the centre stays at 0, 0 and the division is skipped, so the centre means
  // something only when the count is above zero.
  if (area.count) {
    area.x /= area.count;
    area.y /= area.count;
  }
  return area;
}

// With a null image the face is built from its colour and monogram, and the identifier passed here
// is dropped.
LVMFaceholePropertiesRef monogramFace(const LVMColors::ColorRef& color, PFSize size, LVMColors::ColorRef overlay = nullptr) {
  return std::make_shared<LVMFaceholeProperties>(nullptr, "ignored", color, "AB", size, std::move(overlay));
}

}  // namespace

// Properties with a photo keep its identifier and drop colour and monogram; without a photo it is
// the other way round. The key text, equality and hash have to follow the fields that were kept.
TEST(LVMFaceholePropertiesTest, KeyEqualityAndHashFollowTheFormTheyWereMadeIn) {
  auto red = std::make_shared<MXKNoOpColor>("red");
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
  auto image1 = MXKImages::emptyImage();
  auto image2 = MXKImages::emptyImage();
  // The two images must be different objects, or the comparison of two photos with one identifier
  // below would prove nothing.
  ASSERT_NE(image1, image2);

  LVMFaceholeProperties withImage(image1, "photo-1", red, "AB", {90, 90}, nullptr, {1, 2, 3, 4});
  EXPECT_EQ(withImage.color(), nullptr);
  EXPECT_EQ(withImage.monogram(), std::nullopt);
  // The key joins identifier, colour, monogram, size, overlay and insets with colons. Fields that
  // are absent still hold their place, as NULL or (null), so values can't slide into a
  // neighbouring field.
  EXPECT_EQ(withImage.stringValue(), "photo-1:NULL:(null):{90, 90}:NULL:1.0, 2.0, 3.0, 4.0");

  LVMFaceholeProperties withoutImage(nullptr, "photo-1", red, "AB", {90, 45.5}, nullptr);
  EXPECT_EQ(withoutImage.imageIdentifier(), std::nullopt);
  // The colour part is written from its colour space and components, not from the name "red", and
  // the fraction in 45.5 is kept.
  EXPECT_EQ(withoutImage.stringValue(), "(null):kPFColorSpaceGenericGray_0.000_1.000:AB:{90, 45.5}:NULL:0.0, 0.0, 0.0, 0.0");
  // The description is shorter than the key: it leaves out overlay and insets, so it can't tell
  // two such faces apart.
  EXPECT_EQ(withoutImage.description(), "monogram: AB, id: (null), color: kPFColorSpaceGenericGray_0.000_1.000, size: {90, 45.5}");

  // Two photos of one identifier are one key.
  LVMFaceholeProperties samePhoto(image2, "photo-1", nullptr, std::nullopt, {90, 90}, nullptr, {1, 2, 3, 4});
  // The pictures themselves are not compared. A photo that changes therefore needs a new
  // identifier, or it counts as the old one.
  EXPECT_TRUE(withImage.isEqual(samePhoto));
  EXPECT_EQ(withImage.hash(), samePhoto.hash());
  EXPECT_EQ(withImage.stringValue(), samePhoto.stringValue());
  EXPECT_TRUE(withImage.isEqual(*withImage.copy()));

  // Each field takes part.
  auto make = [&](const char* identifier, PFSize size, std::shared_ptr<MXKColor> overlay, MXKEdgeInsets insets) {
    return std::make_shared<LVMFaceholeProperties>(image1, identifier, nullptr, std::nullopt, size, overlay, insets);
  };
  const std::vector<LVMFaceholePropertiesRef> others = {
      make("photo-2", {90, 90}, nullptr, {1, 2, 3, 4}), make("photo-1", {90, 91}, nullptr, {1, 2, 3, 4}),
      make("photo-1", {90, 90}, red, {1, 2, 3, 4}), make("photo-1", {90, 90}, nullptr, {1, 2, 3, 5})};
  // Each of these differs from the first in one field: the identifier, the height, the overlay or
  // the last inset.
  for (const auto& other : others) EXPECT_FALSE(withImage.isEqual(*other)) << other->stringValue();
  LVMFaceholeProperties otherMonogram(nullptr, std::nullopt, red, "CD", {90, 45.5}, nullptr);
  LVMFaceholeProperties otherColor(nullptr, std::nullopt, std::make_shared<MXKNoOpColor>("blue"), "AB", {90, 45.5}, nullptr);
  EXPECT_FALSE(withoutImage.isEqual(otherMonogram));
  EXPECT_FALSE(withoutImage.isEqual(otherColor));
  // Colours are compared by value: a second object made as "red" is equal to the first.
  EXPECT_TRUE(withoutImage.isEqual(LVMFaceholeProperties(nullptr, std::nullopt, std::make_shared<MXKNoOpColor>("red"),
                                                         "AB", {90, 45.5}, nullptr)));
}

class LVMFaceholeDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override { setUpDrawing(); }
};

TEST_F(LVMFaceholeDrawingTest, AMonogramFaceIsTheStudentsColourWithTheLettersInWhite) {
  // The disc has its centre at 45, 45 and a radius of 45. The pixel at 1, 1 lies about 61 from the
  // centre and is outside; the one at 8, 45 lies about 37 away, inside but left of the letters.
  auto picture = drawnPicture(monogramFace(LVMColors::redColor(), {90, 90}));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 90u);
  EXPECT_EQ(picture->height(), 90u);
  // Outside the disc: nothing; on the disc beside the letters: the colour.
  EXPECT_EQ(pixel(*picture, 1, 1).a, 0);
  EXPECT_EQ(pixel(*picture, 88, 88).a, 0);
  EXPECT_TRUE(near(pixel(*picture, 8, 45), {248, 101, 100, 255})) << pixel(*picture, 8, 45).r;
  EXPECT_TRUE(near(pixel(*picture, 45, 6), {248, 101, 100, 255}));
  // The letters: white, centred on the disc.
  WhiteArea letters = whiteArea(*picture);
  // Ensures that enough of the letters was found before their centre is judged.
  EXPECT_GT(letters.count, 150);
  // Some play is allowed since A and B differ in shape and the white pixels are not spread evenly
  // around the middle.
  EXPECT_NEAR(letters.x, 45, 4);
  EXPECT_NEAR(letters.y, 45, 6);
}

TEST_F(LVMFaceholeDrawingTest, WideAndTallFacesCentreTheirMonogramOnBothAxes) {
  // One size is wider than high and the other higher than wide, so mixing up the axes would push
  // the letters off the centre in at least one of them.
  for (PFSize size : {PFSize{160, 60}, PFSize{60, 120}}) {
    auto picture = drawnPicture(monogramFace(LVMColors::greenColor(), size));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), std::size_t(size.width));
    EXPECT_EQ(picture->height(), std::size_t(size.height));
    // The letters stay on the face: no white on its outer rows and columns.
    for (std::size_t x = 0; x < picture->width(); ++x) {
      // White on the first or last row would mean that the letters run off the face.
      EXPECT_FALSE(isWhite(pixel(*picture, x, 0)) || isWhite(pixel(*picture, x, picture->height() - 1))) << x;
    }
    for (std::size_t y = 0; y < picture->height(); ++y) {
      EXPECT_FALSE(isWhite(pixel(*picture, 0, y)) || isWhite(pixel(*picture, picture->width() - 1, y))) << y;
    }
    WhiteArea letters = whiteArea(*picture);
    EXPECT_GT(letters.count, 20) << size.width;
    EXPECT_NEAR(letters.x, size.width / 2, 5) << size.width;
    EXPECT_NEAR(letters.y, size.height / 2, 8) << size.width;
  }
}

TEST_F(LVMFaceholeDrawingTest, AFaceWithoutMonogramIsARingAroundTheSilhouette) {
  // Covers a square, a small and a wide face, since the ring and the silhouette have to scale with
  // the size.
  for (PFSize size : {PFSize{90, 90}, PFSize{40, 40}, PFSize{160, 80}}) {
    auto face = std::make_shared<LVMFaceholeProperties>(nullptr, std::nullopt, LVMColors::blueColor(), std::nullopt,
                                                        size, nullptr);
    auto picture = drawnPicture(face);
    ASSERT_TRUE(picture);
    const std::size_t w = picture->width(), h = picture->height();
    // The ring is in the colour at the middle of each edge (within the
    // outer two pixels); the disc's inside is not filled with it.
    auto edge = [&](std::size_t x, std::size_t y, bool horizontal) {
      RGBA a = pixel(*picture, x, y), b = horizontal ? pixel(*picture, x + 1, y) : pixel(*picture, x, y + 1);
      // The ring may fall mostly on the first or the second pixel from the edge, so the more
      // opaque of the two is judged.
      return a.a >= b.a ? a : b;
    };
    RGBA left = edge(0, h / 2, true), top = edge(w / 2, 0, false);
    EXPECT_GT(left.a, 60) << size.width;
    EXPECT_GT(top.a, 60) << size.width;
    // The tolerance is wide because the ring is thin and its pixels can be partly transparent,
    // which makes the recovered colour less exact.
    EXPECT_NEAR(left.b, 235, 40);
    // In the 90 by 90 face this is 18, 27, about 32 from the centre and so well inside the ring,
    // yet fully transparent.
    EXPECT_EQ(pixel(*picture, w / 5, h * 3 / 10).a, 0) << size.width;
    // The silhouette sits in the middle: grey pixels near the centre line.
    RGBA body = pixel(*picture, w / 2, h * 3 / 4);
    EXPECT_GT(body.a, 200) << size.width;
    // Red and blue nearly equal means grey; the face's blue would put them far apart.
    EXPECT_LT(std::abs(body.r - body.b), 20);
  }
}

TEST_F(LVMFaceholeDrawingTest, AnOverlayDarkensTheWholeDisc) {
  auto plain = drawnPicture(monogramFace(LVMColors::redColor(), {90, 90}));
  auto dimmed = drawnPicture(monogramFace(LVMColors::redColor(), {90, 90}, LVMColors::faceholeDimmingOverlayColor()));
  ASSERT_TRUE(plain && dimmed);
  // The same pixel beside the letters is compared in both pictures; its red has to drop by more
  // than 40.
  EXPECT_LT(pixel(*dimmed, 8, 45).r, pixel(*plain, 8, 45).r - 40);
  // The overlay darkens the disc only: outside it the picture stays transparent.
  EXPECT_EQ(pixel(*dimmed, 1, 1).a, 0);
}

TEST_F(LVMFaceholeDrawingTest, APhotoIsClippedToTheDisc) {
  auto photoContext = std::make_shared<MXKRasterUIPrimitives>()->graphicsContext();
  // The photo is smaller than the face and has another shape. Filling 90 by 90 takes the larger of
  // 90 / 30 = 3 and 90 / 20 = 4.5, so it is drawn 135 by 90 and the surplus width is cut.
  photoContext->beginContextWithSizeOpaqueScale({30, 20}, true, 1);
  auto photo = photoContext->imageFromCurrentContext();  // opaque white
  photoContext->endContext();
  ASSERT_TRUE(photo);
  auto picture = drawnPicture(std::make_shared<LVMFaceholeProperties>(photo, "p", nullptr, std::nullopt,
                                                                      PFSize{90, 90}, nullptr));
  ASSERT_TRUE(picture);
  // The photo is opaque right into its corners, so the transparency here comes from the clip to
  // the disc.
  EXPECT_EQ(pixel(*picture, 1, 1).a, 0);
  EXPECT_TRUE(isWhite(pixel(*picture, 45, 45)));
  EXPECT_TRUE(isWhite(pixel(*picture, 3, 45)));  // aspect fill covers the whole disc
}

// The set-up gets no drawing primitives, so there is no context to draw in. The operation must
// still finish, without an error, and hand back the empty image.
TEST(LVMFaceholeNoDrawingTest, WithoutAContextTheResultIsTheEmptyImage) {
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
  auto operation = std::make_shared<LVMGenerateFaceholeImageOperation>(monogramFace(nullptr, {90, 90}));
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_EQ(operation->error(), nullptr);
  auto image = std::dynamic_pointer_cast<PFObject>(MXKImages::emptyImage());
  ASSERT_TRUE(operation->resultObject());
  // Compared with isEqual and not by pointer, because each request for the empty image can give a
  // different object.
  EXPECT_TRUE(operation->resultObject()->isEqual(*image));
}

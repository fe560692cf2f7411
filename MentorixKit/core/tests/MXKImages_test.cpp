/*
 * Tests image descriptors, no-op images and the decoding of PNG and JPEG data, ending with the
 * MXKImages forwarding calls. A descriptor carries a type and the values for it; it survives
 * archiving, and resolve() passes those values to the handler of that type. A no-op image records
 * how it was made in originStory(), so a test can check which call produced it. Decoding compares
 * the size in the header with a bound before pixels are produced, and the other entry points for
 * picture data are held to the same outcome.
 */
#include "MentorixKit/core/graphics/MXKImages.h"

#include <gtest/gtest.h>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/graphics/MXKImageDescriptor.h"
#include "MentorixKit/core/primitives/MXKNoOpImage.h"
#include "MentorixKit/core/primitives/MXKNoOpImagePrimitives.h"
#include "MentorixKit/core/drawing/MXKRasterImage.h"
#include "MentorixKit/core/drawing/MXKRasterImagePrimitives.h"
#include "MentorixKit/core/storage/MXKStudentImageStore.h"
#include "MentorixKit/testing/MXKTestImages.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

namespace {

// Archives the descriptor and decodes it again. Failure comes back as null instead of through
// ASSERT, which GoogleTest allows just in functions returning void, so callers assert on the
// result.
std::shared_ptr<MXKImageDescriptor> roundTrip(const std::shared_ptr<MXKImageDescriptor>& descriptor) {
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(descriptor, &error);
  EXPECT_TRUE(data) << PFVerboseDescription(error);
  if (!data) return nullptr;
  return PFKeyedUnarchiver::unarchiveObjectOfClass<MXKImageDescriptor>(*data, &error);
}

TEST(ImageDescriptor, SurvivesSecureCodingWithEveryField) {
  auto bundle = PFBundle::bundleWithPath("/usr/share");
  auto data = MXKImageDescriptor::descriptorWithData(PFData{0, 1, 2, 255});
  data->setRequiresLocalization(true);
  const std::shared_ptr<MXKImageDescriptor> cases[] = {
      MXKImageDescriptor::descriptorWithSystemName("star"),
      data,
      MXKImageDescriptor::descriptorWithURL(PFURL::fileURLWithPath("/tmp/mascot.png")),
      MXKImageDescriptor::descriptorWithBundleImageName(bundle, "Owl"),
      MXKImageDescriptor::descriptorWithSystemNameFallbackBundle("owl", bundle),
  };
  for (const auto& descriptor : cases) {
    auto decoded = roundTrip(descriptor);
    ASSERT_TRUE(decoded) << descriptor->description();
    EXPECT_TRUE(decoded->isEqual(*descriptor)) << decoded->description() << " vs " << descriptor->description();
    EXPECT_EQ(decoded->hash(), descriptor->hash());
    EXPECT_EQ(decoded->bundle(), descriptor->bundle()) << "the very same bundle comes back";
  }
  auto plain = MXKImageDescriptor::descriptorWithData(PFData{0, 1, 2, 255});
  EXPECT_FALSE(plain->isEqual(*data)) << "the localization flag is significant";
  // The copy is the same object rather than a duplicate, so a later setter call through either
  // reference would show in both.
  EXPECT_EQ(data->copy(), data);
}

// An archive written without a type entry, as an older or foreign writer may.
class UntypedDescriptor : public MXKImageDescriptor {
 public:
  UntypedDescriptor() : MXKImageDescriptor(4, "owl", std::nullopt, std::nullopt, nullptr, std::nullopt) {}
  std::string className() const override { return "MXKImageDescriptor"; }
  // Writes the name alone. The type 4 given to the constructor must not reach the archive, because
  // the type 0 that decoding falls back to is what the test looks at.
  void encodeWithCoder(PFCoder& coder) const override { coder.encodeValue(PFValue("owl"), "systemName"); }
};

TEST(ImageDescriptor, ADescriptorDecodedWithoutATypeIsASystemSymbol) {
  auto decoded = roundTrip(std::make_shared<UntypedDescriptor>());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->type(), 0);
  EXPECT_TRUE(decoded->isEqual(*MXKImageDescriptor::descriptorWithSystemName("owl")));
}

TEST(ImageDescriptor, ResolvesToTheHandlerOfItsType) {
  std::vector<std::string> calls;
  bool systemFinds = false;
  auto systemName = [&](const std::string& name) {
    calls.push_back("system:" + name);
    // The returned value tells resolve() whether a system image exists; false makes a fallback
    // descriptor go on to its bundle.
    return systemFinds;
  };
  auto data = [&](const PFData&) { calls.push_back("data"); };
  auto url = [&](const PFURL& u) { calls.push_back("url:" + u.lastPathComponent()); };
  auto bundle = [&](const PFBundleRef& b, const std::string& name) { calls.push_back("bundle:" + b->bundlePath() + "/" + name); };
  auto fallback = MXKImageDescriptor::descriptorWithSystemNameFallbackBundle("owl", PFBundle::bundleWithPath("/b"));

  // With systemFinds false both handlers run in this order; once it is true the same call stops
  // after the first handler.
  fallback->resolve()(systemName, data, url, bundle);
  EXPECT_EQ(calls, (std::vector<std::string>{"system:owl", "bundle:/b/owl"}));
  calls.clear();
  systemFinds = true;
  fallback->resolve()(systemName, data, url, bundle);
  EXPECT_EQ(calls, std::vector<std::string>{"system:owl"});
  calls.clear();
  MXKImageDescriptor::descriptorWithURL(PFURL::fileURLWithPath("/x/m.png"))->resolve()(systemName, data, url, bundle);
  // Type 9 matches no handler, so this call adds nothing and the log holds just the URL entry.
  MXKImageDescriptor(9, "n", std::nullopt, std::nullopt, nullptr, std::nullopt).resolve()(systemName, data, url, bundle);
  EXPECT_EQ(calls, std::vector<std::string>{"url:m.png"});
}

TEST(ImageDescriptorDeath, FactoriesRequireTheirArguments) {
  EXPECT_DEATH(MXKImageDescriptor::descriptorWithSystemName(std::nullopt), "Invalid parameter not satisfying: systemName");
  EXPECT_DEATH(MXKImageDescriptor::descriptorWithBundleImageName(nullptr, "x"),
               "Invalid parameter not satisfying: bundle");
}

TEST(NoOpImage, DataRoundTripAndArbitraryBytes) {
  MXKNoOpImagePrimitives images;
  auto system = std::dynamic_pointer_cast<MXKNoOpImage>(images.systemImageNamed("star"));
  EXPECT_EQ(system->originStory(), (std::vector<std::string>{"system-image-named", "star"}));
  auto back = std::dynamic_pointer_cast<MXKNoOpImage>(images.imageWithData(system->PNGRepresentation()));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isEqual(*system));

  auto bytes = std::dynamic_pointer_cast<MXKNoOpImage>(images.imageWithData(PFData{0xde, 0xad, 0x01}));
  // Bytes that did not come from a no-op image are accepted too, and the story keeps them in hex:
  // de ad 01 becomes dead01.
  EXPECT_EQ(bytes->originStory(), (std::vector<std::string>{"data", "dead01"}));
  EXPECT_EQ(bytes->size(), (PFSize{32, 32}));
  EXPECT_EQ(std::dynamic_pointer_cast<MXKNoOpImage>(images.emptyImage())->originStory(),
            std::vector<std::string>{"empty"});
}

TEST(NoOpImage, ResizingKeepsTheStoryAndDropsTheDescription) {
  auto image = std::make_shared<MXKNoOpImage>(std::vector<std::string>{"empty"});
  image->setAccessibilityDescription("an owl");
  auto resized = std::dynamic_pointer_cast<MXKNoOpImage>(image->imageByResizingToSize({64, 48}));
  EXPECT_EQ(resized->originStory(), image->originStory());
  EXPECT_EQ(resized->size(), (PFSize{64, 48}));
  EXPECT_FALSE(resized->accessibilityDescription());
  EXPECT_TRUE(image->imageWithRenderingModeTemplate()->isTemplateImage());
  // Being taller than 10 is not enough while the width does not exceed 32. Against 31 x 31 both
  // sides are greater, so the next check is true.
  EXPECT_FALSE(image->isLargerThanSize({32, 10}));
  EXPECT_TRUE(image->isLargerThanSize({31, 31}));

  // The generated platform image: red, of the image's size, made once.
  auto cg = resized->CGImage();
  ASSERT_TRUE(cg);
  EXPECT_EQ(cg, resized->CGImage());
  EXPECT_EQ(cg->width(), 64u);
  const std::uint8_t* pixel = cg->pixelAt(10, 10);
  // Bytes are in the order blue, green, red, alpha, so 0, 0, 255, 255 is opaque red.
  EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}), (std::vector<int>{0, 0, 255, 255}));
}

TEST(NoOpImage, ImageWithAPlatformImageKeepsItThroughCoding) {
  auto red = MXKNoOpImageCGImageContainer::createCGImageWithSize({5, 3});
  auto image = std::make_shared<MXKNoOpImage>(red);
  EXPECT_EQ(image->size(), (PFSize{5, 3}));
  EXPECT_EQ(image->CGImage(), red);
  auto back = MXKNoOpImage::imageWithData(image->PNGRepresentation());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->originStory(), std::vector<std::string>{"CGImage"});
  ASSERT_TRUE(back->CGImage());
  // The pixels went through encoded data, so the picture comes back in a new object.
  EXPECT_NE(back->CGImage(), red);
  EXPECT_EQ(back->CGImage()->width(), 5u);
  // Column 4, row 2 is the last pixel of a 5 x 3 image, and index 2 is its red byte.
  EXPECT_EQ(back->CGImage()->pixelAt(4, 2)[2], 255);
}

TEST(CGImageUtilities, PNGRoundTripSizesAndResizing) {
  EXPECT_FALSE(MXKCGImageUtilities::PNGRepresentationForCGImage(nullptr));
  EXPECT_FALSE(MXKCGImageUtilities::createCGImageWithData(PFDataFromString("not a png")));

  auto source = MXKNoOpImageCGImageContainer::createCGImageWithSize({100, 50});
  auto png = MXKCGImageUtilities::PNGRepresentationForCGImage(source);
  ASSERT_TRUE(png);
  auto decoded = MXKCGImageUtilities::createCGImageWithData(png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(MXKCGImageUtilities::pixelSizeOfCGImage(decoded), (PFSize{100, 50}));
  EXPECT_EQ(MXKCGImageUtilities::pointSizeOfCGImage(decoded, 2), (PFSize{50, 25}));

  EXPECT_EQ(MXKCGImageUtilities::createCGImageByResizingCGImageToPixelWidthPixelHeight(source, 100, 50), source);
  // Points times scale give pixels: 50 x 2 and 25 x 2 match the source's 100 x 50, so the source
  // itself is returned.
  EXPECT_EQ(MXKCGImageUtilities::createCGImageByResizingCGImageToPointWidthPointHeightScale(source, 50, 25, 2), source);
  auto small = MXKCGImageUtilities::createCGImageByResizingCGImageToPixelWidthPixelHeight(source, 64, 32);
  ASSERT_TRUE(small);
  // Four bytes a pixel and no padding: 64 x 4 = 256.
  EXPECT_EQ(small->bytesPerRow(), 256u);
  EXPECT_EQ(small->pixelAt(63, 31)[2], 255) << "a red image stays red";
  auto doubled = MXKCGImageUtilities::createCGImageByResizingCGImageToPointWidthPointHeightScale(source, 100, 50, 2);
  EXPECT_EQ(MXKCGImageUtilities::pixelSizeOfCGImage(doubled), (PFSize{200, 100}));
  // Pixels are divided by the scale, so zero breaks a precondition and ends the process.
  EXPECT_DEATH(MXKCGImageUtilities::pointSizeOfCGImage(source, 0), "Scale must be a positive integer.");
}

// Every picture from outside (a student's picture, a shared item's preview,
// an app's icon, a screenshot) is decoded here: its size is read from the
// header, and one past the bound is refused or, for JPEG, decoded smaller.
TEST(CGImageUtilities, PicturesAreBoundedInPixelsBeforeTheyAreDecoded) {
  // 8192 x 8192 is 67,108,864 pixels, or 256 MB at four bytes each, while the file has to stay
  // under 1 MB. The length of the data says nothing about the cost of decoding.
  const PFData hugePNG = mxk_testPNGOfSize(8192, 8192);
  ASSERT_LT(hugePNG.size(), 1u << 20) << "a small file claiming a huge picture";
  struct Case {
    const char* what;
    PFData data;
    std::optional<PFSize> decoded;  // nothing: refused
    // Kept apart from decoded because the store also limits the number of bytes; the check below
    // combines the two.
    bool studentPicture;            // taken as a student's picture at the door
  } cases[] = {
      {"a small PNG", mxk_testPNGOfSize(64, 48), PFSize{64, 48}, true},
      {"a PNG as wide as the bound", mxk_testPNGOfSize(8192, 4), PFSize{8192, 4}, true},
      {"a PNG wider than the bound", mxk_testPNGOfSize(8193, 4), std::nullopt, false},
      {"a PNG of 64 M pixels", hugePNG, std::nullopt, false},
      {"a small JPEG", mxk_testJPEGOfSize(640, 480), PFSize{640, 480}, true},
      {"a JPEG of 20 M pixels, decoded at half its size", mxk_testJPEGOfSize(5000, 4000), PFSize{2500, 2000}, true},
      {"a JPEG wider than the bound", mxk_testJPEGOfSize(9000, 100), PFSize{4500, 50}, true},
      {"a JPEG claiming 65000 x 65000", mxk_testJPEGClaimingSize(65000, 65000), std::nullopt, false},
      {"no picture", PFDataFromString("not a picture"), std::nullopt, false},
  };
  auto raster = std::make_shared<MXKRasterImagePrimitives>();
  for (const auto& c : cases) {
    auto image = MXKCGImageUtilities::createCGImageWithData(c.data);
    if (c.decoded) {
      ASSERT_TRUE(image) << c.what;
      // A JPEG can be decoded at half size, so 5000 x 4000 comes out as 2500 x 2000 and 9000 x 100
      // as 4500 x 50. A PNG 8193 pixels wide, one past the widest accepted, is refused.
      EXPECT_EQ(MXKCGImageUtilities::pixelSizeOfCGImage(image), *c.decoded) << c.what;
    } else {
      EXPECT_FALSE(image) << c.what;
    }
    // This check must give the same answer as decoding; if it accepted data that decoding refuses,
    // a caller relying on it would be left without an image.
    EXPECT_EQ(MXKCGImageUtilities::imageDataFitsDecodingBound(c.data), c.decoded.has_value()) << c.what;
    // Previews and screenshots are made by the raster primitives.
    EXPECT_EQ(raster->imageWithData(c.data) != nullptr, c.decoded.has_value()) << c.what;
    EXPECT_EQ(MXKStudentImageStore::isAcceptableDeviceImageData(c.data), c.studentPicture && c.data.size() <= MXKStudentImageStore::kMaximumDeviceImageBytes) << c.what;
  }
  // The size is reported as the header claims it, even for data whose decoding is refused.
  EXPECT_EQ(MXKCGImageUtilities::pixelSizeOfImageData(hugePNG), (PFSize{8192, 8192}));
  EXPECT_EQ(MXKCGImageUtilities::pixelSizeOfImageData(mxk_testJPEGClaimingSize(65000, 300)), (PFSize{65000, 300}));

  // Colours survive both decoders (pixels are B, G, R, A, premultiplied).
  auto png = MXKCGImageUtilities::createCGImageWithData(mxk_testPNGOfSize(2, 2));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->pixelAt(1, 1)[0], 0xE0);
  EXPECT_EQ(png->pixelAt(1, 1)[2], 0x20);
  auto jpeg = MXKCGImageUtilities::createCGImageWithData(mxk_testJPEGOfSize(16, 16));
  ASSERT_TRUE(jpeg);
  // JPEG is lossy, so a difference of up to 6 is allowed, while the PNG values above are exact.
  // JPEG carries no alpha here, and the decoded pixel is expected to be opaque.
  EXPECT_NEAR(jpeg->pixelAt(8, 8)[0], 0x20, 6);
  EXPECT_NEAR(jpeg->pixelAt(8, 8)[2], 0xE0, 6);
  EXPECT_EQ(jpeg->pixelAt(8, 8)[3], 0xFF);
}

TEST(Images, ForwardToTheInstalledImagePrimitives) {
  // No image primitives are passed, and the casts below rely on the default ones making no-op
  // images, whose story names the call that made them.
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
  auto image = std::dynamic_pointer_cast<MXKNoOpImage>(MXKImages::mentorixKitImageNamed("Owl"));
  ASSERT_TRUE(image);
  ASSERT_EQ(image->originStory().size(), 3u);
  EXPECT_EQ(image->originStory()[0], "image-named-in-bundle");
  EXPECT_EQ(image->originStory()[2], MXKImages::mentorixKitBundle()->bundlePath());
  EXPECT_EQ(std::dynamic_pointer_cast<MXKNoOpImage>(MXKImages::systemImageNamed("star"))->originStory()[0],
            "system-image-named");
}

}  // namespace

// A picture from a student (a preview, a picture, a screenshot) costs
// bounded work and memory whatever its bytes ask for. Work is counted by
// the decoders themselves (image bytes inflated, compressed bytes taken
// in, scans and rows of scans read), so the bounds hold on any machine.
#include <gtest/gtest.h>

#include <optional>

#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/core/graphics/detail/MXKJPEGDecoding.h"
#include "MentorixKit/core/graphics/detail/MXKPNGDecoding.h"
#include "MentorixKit/testing/MXKTestImages.h"

namespace {

constexpr std::size_t kStudentPictureSide = 512;
constexpr std::size_t kAvatarSide = 84;  // a 42 point face at twice the pixels
constexpr std::size_t kPreviewSide = 1024;
constexpr std::size_t kMB = 1u << 20;

TEST(ImageDecodeBounds, BombsCostBoundedWorkAndMemory) {
  // Made once: the pictures at the bound take a moment to encode.
  const PFData pngAtBound = mxk_testPNGOfSize(4096, 4096);
  const PFData jpegAtBound = mxk_testJPEGOfSize(4096, 4096);
  const PFData inflating = mxk_testPNGInflatingPastItsRows(16, 16, 64 * kMB);
  ASSERT_GT(inflating.size(), 32u << 10) << "the file carries the stream that goes on inflating";
  const PFData repeating = mxk_testProgressiveJPEGRepeatingItsLastScan(256, 256, 2000);
  const PFData deep = mxk_testPNGOfSize(2048, 2048, false, 16);
  const PFData progressiveAtBound = mxk_testJPEGOfSize(4096, 4096, true);

  struct Case {
    const char* what;
    PFData data;
    std::size_t fitSide;            // 0: the picture's own size
    std::optional<PFSize> decoded;  // nothing: refused
    std::size_t maximumInputBytes;
    std::size_t maximumInflatedBytes;
    std::size_t maximumScans;
    std::size_t maximumPixelBytes;
  } cases[] = {
      {"a 16 x 16 PNG whose data inflates 64 MB past its rows", inflating, 0, std::nullopt, 8u << 10,
       16 * (1 + 16 * 4), 0, 64u << 10},
      {"a 16 x 16 PNG whose data ends a few compressed bytes past its rows", mxk_testPNGInflatingPastItsRows(16, 16, 64), 0,
       PFSize{16, 16}, 4u << 10, 16 * (1 + 16 * 4), 0, 4u << 10},
      {"a progressive JPEG repeating its last scan 2000 times", repeating, 0, std::nullopt, repeating.size() / 10, 0,
       kMaximumJPEGScans + 1, 256 * 256 * 4},
      {"a progressive JPEG as an encoder makes it", mxk_testJPEGOfSize(256, 256, true), 0, PFSize{256, 256},
       64u << 10, 0, 10, 256 * 256 * 4},
      {"a PNG at the bound as a student picture", pngAtBound, kStudentPictureSide,
       PFSize{kStudentPictureSide, kStudentPictureSide}, pngAtBound.size(), 4096 * (1 + 4096 * 4), 0,
       kStudentPictureSide * kStudentPictureSide * 4 + 96 * 1024},
      {"a JPEG at the bound as a student picture, decoded at an eighth", jpegAtBound, kStudentPictureSide,
       PFSize{kStudentPictureSide, kStudentPictureSide}, jpegAtBound.size(), 0, 1,
       kStudentPictureSide * kStudentPictureSide * 4},
      {"a JPEG at the bound as a 42 point face", jpegAtBound, kAvatarSide, PFSize{kAvatarSide, kAvatarSide},
       jpegAtBound.size(), 0, 1, kAvatarSide * kAvatarSide * 4 + 3 * 512 * 4 * 8},
      {"a wide PNG keeps its shape", mxk_testPNGOfSize(1000, 250), 100, PFSize{100, 25}, 64u << 10,
       250 * (1 + 1000 * 4), 0, 100 * 25 * 4 + 1000 * 16 + 100 * 32},
      {"an interlaced PNG reduced", mxk_testPNGOfSize(1024, 1024, true), 256, PFSize{256, 256}, 1u * kMB,
       1024 * 1024 * 4 + 7 * 1024 + 1024, 0, 5 * kMB},
      // Refused from its header: nothing past it is read or inflated.
      {"an interlaced PNG too large to read whole for reducing", mxk_testPNGOfSize(4096, 2048, true), 256,
       std::nullopt, 64, 0, 0, 0},
      {"an interlaced PNG at its own size", mxk_testPNGOfSize(64, 64, true), 0, PFSize{64, 64}, 64u << 10,
       64 * 64 * 4 + 7 * 64 + 64, 0, 64 * 64 * 4},
      // Read whole to be reduced it would hold 16 MB for a 1 MB picture.
      {"an interlaced PNG of 4 M pixels as a student picture", mxk_testPNGOfSize(2048, 2048, true),
       kStudentPictureSide, std::nullopt, 64, 0, 0, 0},
      {"a 16-bit PNG of 4 M pixels as a student picture", deep, kStudentPictureSide,
       PFSize{kStudentPictureSide, kStudentPictureSide}, deep.size(), 2048 * (1 + 2048 * 8), 0,
       kStudentPictureSide * kStudentPictureSide * 4 + 48 * 1024},
      {"a 16-bit PNG at its own size", mxk_testPNGOfSize(100, 60, false, 16), 0, PFSize{100, 60}, 64u << 10,
       60 * (1 + 100 * 8), 0, 100 * 60 * 4},
      // Text, profiles and international text are skipped unread, however
      // far they would inflate.
      {"a PNG with a text chunk inflating 16 MB", mxk_testPNGWithCompressedChunk(16, 16, "zTXt", 16 * kMB), 0,
       PFSize{16, 16}, 32u << 10, 16 * (1 + 16 * 4), 0, 16 * 16 * 4},
      {"a PNG with a colour profile inflating 16 MB", mxk_testPNGWithCompressedChunk(16, 16, "iCCP", 16 * kMB), 0,
       PFSize{16, 16}, 32u << 10, 16 * (1 + 16 * 4), 0, 16 * 16 * 4},
      {"a PNG with an international text inflating 16 MB", mxk_testPNGWithCompressedChunk(16, 16, "iTXt", 16 * kMB),
       0, PFSize{16, 16}, 128u << 10, 16 * (1 + 16 * 4), 0, 16 * 16 * 4},
      // A progressive picture keeps every coefficient whatever size it is
      // decoded at (48 MB at the bound): past the working memory of the size
      // shown it is refused before its first scan; within it, it decodes.
      {"a progressive JPEG at the bound as a 42 point face", progressiveAtBound, kAvatarSide, std::nullopt, 16u << 10,
       0, 1, 0},
      {"a progressive JPEG at the bound as a preview", progressiveAtBound, kPreviewSide, std::nullopt, 16u << 10, 0, 1,
       0},
      {"a progressive JPEG of 1 M pixels as a 42 point face", mxk_testJPEGOfSize(1024, 1024, true), kAvatarSide,
       PFSize{kAvatarSide, kAvatarSide}, 1u * kMB, 0, 10, 64u << 10},
  };
  for (const auto& c : cases) {
    MXKImageDecodeWork work;
    PFImageRef image = MXKCGImageUtilities::createCGImageWithDataFittingSide(c.data, c.fitSide, &work);
    if (c.decoded) {
      ASSERT_TRUE(image) << c.what;
      EXPECT_EQ(MXKCGImageUtilities::pixelSizeOfCGImage(image), *c.decoded) << c.what;
      EXPECT_GE(image->pixels().size(), image->bytesPerRow() * image->height()) << c.what;
    } else {
      EXPECT_FALSE(image) << c.what;
    }
    EXPECT_LE(work.inputBytes, c.maximumInputBytes) << c.what;
    EXPECT_LE(work.inflatedBytes, c.maximumInflatedBytes) << c.what;
    EXPECT_LE(work.scans, c.maximumScans) << c.what;
    EXPECT_LE(work.pixelBytes, c.maximumPixelBytes) << c.what;
  }
}

// Scans past the bound are refused before a pass over the picture for
// each, even when each reads little: the rows of scans read stay within
// the bound's.
TEST(ImageDecodeBounds, ScansPastTheBoundAreNeverRead) {
  const PFData manyScans = mxk_testProgressiveJPEGOfACoefficientAScan(512, 512);
  MXKImageDecodeWork work;
  EXPECT_FALSE(MXKCGImageUtilities::createCGImageWithDataFittingSide(manyScans, 0, &work));
  EXPECT_EQ(work.scans, std::size_t(kMaximumJPEGScans) + 1);
  // 512 rows of one grey component are 64 rows of 8-row blocks a scan.
  EXPECT_LE(work.scanRows, (std::size_t(kMaximumJPEGScans) + 1) * 64);
  EXPECT_LE(work.coefficients, 512 * 512);
}

// The coefficients the scans read are bounded by the picture's own: a
// picture as an encoder makes it reads each a few times and decodes; one
// repeating its scans is refused once they pass the bound, long before the
// bound of scans, so a large picture costs a few passes over it at most.
TEST(ImageDecodeBounds, ScansReadAFewTimesThePicturesOwnCoefficients) {
  // A colour test picture keeps its two colours at half size each way; the
  // grey one has only its luminance.
  constexpr std::size_t luminance = 125 * 75 * 64, halfSizeColour = 63 * 38 * 64;
  constexpr std::size_t colour = luminance + 2 * halfSizeColour;
  struct Case {
    const char* what;
    PFData data;
    bool decoded;
    std::size_t own;       // the picture's coefficients
    double maximumPasses;  // the coefficients read, as a multiple of its own
    std::size_t maximumScans;
  } cases[] = {
      {"a baseline JPEG", mxk_testJPEGOfSize(1000, 600), true, colour, 1, 1},
      {"a progressive JPEG as an encoder makes it", mxk_testJPEGOfSize(1000, 600, true), true, colour, 3, 10},
      {"a progressive JPEG repeating its last scan 25 times", mxk_testProgressiveJPEGRepeatingItsLastScan(1000, 600, 25),
       false, colour, double(kMaximumJPEGCoefficientPasses), 24},
      {"a progressive JPEG of one coefficient a scan", mxk_testProgressiveJPEGOfACoefficientAScan(1000, 600), false,
       luminance, 1, kMaximumJPEGScans + 1},
  };
  for (const auto& c : cases) {
    MXKImageDecodeWork work;
    const bool decoded = MXKCGImageUtilities::createCGImageWithDataFittingSide(c.data, 0, &work) != nullptr;
    EXPECT_EQ(decoded, c.decoded) << c.what;
    EXPECT_LE(double(work.coefficients), c.maximumPasses * double(c.own)) << c.what;
    EXPECT_GE(work.coefficients, c.own / 4) << c.what << ": what the scans read is counted";
    EXPECT_LE(work.scans, c.maximumScans) << c.what;
  }
}

// A reduced picture is the average of what it covers: a picture of one
// colour stays that colour however it is reduced, in both formats.
TEST(ImageDecodeBounds, ReducedPicturesKeepTheirColours) {
  for (bool jpeg : {false, true}) {
    const PFData data = jpeg ? mxk_testJPEGOfSize(1000, 600) : mxk_testPNGOfSize(1000, 600);
    auto image = MXKCGImageUtilities::createCGImageWithDataFittingSide(data, 77);
    ASSERT_TRUE(image) << jpeg;
    EXPECT_EQ(MXKCGImageUtilities::pixelSizeOfCGImage(image), (PFSize{77, 46})) << jpeg;
    for (auto [x, y] : {std::pair<std::size_t, std::size_t>{0, 0}, {76, 45}, {38, 23}}) {
      const std::uint8_t* p = image->pixelAt(x, y);
      // The test PNG is of red 0x20 and blue 0xE0, the test JPEG the other way round.
      EXPECT_NEAR(p[0], jpeg ? 0x20 : 0xE0, 6) << jpeg;
      EXPECT_NEAR(p[1], 0x80, 6) << jpeg;
      EXPECT_NEAR(p[2], jpeg ? 0xE0 : 0x20, 6) << jpeg;
      EXPECT_EQ(p[3], 0xFF) << jpeg;
    }
  }
}

}  // namespace

// Images of descriptors (files read only from this system's folders),
// member image controllers and the share-target group pictures.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "LessonaryViewModelKit/members/colors/MXKClassMemberLVMAdditions.h"
#include "LessonaryViewModelKit/members/images/LVMClassMemberImageController.h"
#include "LessonaryViewModelKit/members/images/LVMFaceholeImageCache.h"
#include "LessonaryViewModelKit/members/images/LVMImageDescriptorResolver.h"
#include "LessonaryViewModelKit/members/images/LVMShareTargetImageFaultManager.h"
#include "LessonaryViewModelKit/members/tests/LVMMemberTestSupport.h"
#include "MentorixKit/apps_sharing/MXKGroupImageDescriptorShareTargets.h"
#include "MentorixKit/catalog/MXKFileBackedGroupImageCache.h"
#include "MentorixKit/catalog/MXKGroupImageDescriptor.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/core/graphics/MXKImageDescriptor.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "MentorixKit/testing/MXKTestImages.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {

// A 4 by 3 PNG picture.
PFData smallPNG() {
  // Four pixels of 4 bytes make a row of 16, and three rows make 48 bytes, all 0xFF: opaque white.
  std::vector<std::uint8_t> pixels(4 * 4 * 3, 0xFF);
  auto image = std::make_shared<PFImage>(4, 3, 16, pixels, PFColorSpace::sRGB());
  return *MXKCGImageUtilities::PNGRepresentationForCGImage(image);
}

// Replaces what the file held, and the stream closes on return, so the bytes can be read back at
// once.
void writeFile(const std::string& path, const PFData& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

std::shared_ptr<MXKImage> resolveAndWait(const std::shared_ptr<MXKImageDescriptor>& descriptor) {
  // A separate flag, since a null image is a valid answer and can't tell "refused" from "not yet
  // answered". The completion writes to these locals by reference, so the wait has to come before
  // the return.
  bool done = false;
  std::shared_ptr<MXKImage> image;
  lvm_imageWithCompletion(descriptor, [&](const std::shared_ptr<MXKImage>& got) {
    image = got;
    done = true;
  });
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return done; }));
  return image;
}

class LVMMemberImagesTest : public ::testing::Test {
 protected:
  void SetUp() override { lvmSetUpDrawing(); }
  void TearDown() override {
    // Tests suspend this shared queue, and a failed ASSERT leaves them before they resume it;
    // without this line the next test would wait for work that never runs.
    KXTOperationQueue::lsk_backgroundQueue()->setSuspended(false);
    // The shared controllers outlive a test, so they are dropped to keep one test's pictures from
    // reaching another.
    LVMClassMemberImageController::removeAllSharedControllers();
  }
  PFTestHome home;
};

}  // namespace

TEST_F(LVMMemberImagesTest, FilesAreReadOnlyInsideTheHomeFolderWithinTheCapAndOffTheMainThread) {
  const std::string inside = home.path() + "/photo.png";
  writeFile(inside, smallPNG());
  auto descriptor = MXKImageDescriptor::descriptorWithURL(PFURL::fileURLWithPath(inside));
  // Shows that a file in the home folder does resolve, so the refusals below come from what is
  // wrong with each path.
  auto image = resolveAndWait(descriptor);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().width, 4);
  // Never read on the main thread.
  EXPECT_EQ(lvm_image(descriptor), nullptr);

  // A writable array, because mkstemp replaces the X's in place with the name it chose.
  char outsideTemplate[] = "/tmp/lvm-outside-XXXXXX";
  const int fd = ::mkstemp(outsideTemplate);
  ASSERT_GE(fd, 0);
  ::close(fd);
  writeFile(outsideTemplate, smallPNG());
  // The link lies inside the home folder but its target does not, so comparing the path's prefix
  // alone would let it through.
  const std::string link = home.path() + "/link.png";
  ASSERT_EQ(::symlink(outsideTemplate, link.c_str()), 0);
  const std::string folder = home.path() + "/a-folder.png";
  std::filesystem::create_directory(folder);
  const std::string big = home.path() + "/big.png";
  // One byte over the cap, to test the limit itself. The zeros are no picture either, so it is the
  // EFBIG below that proves the length was checked.
  writeFile(big, PFData(LVMImageDescriptorResolver::kMaximumImageFileLength + 1, 0));

  struct Row {
    std::string path;
    int error;
  };
  for (const Row& row : {Row{outsideTemplate, EACCES}, Row{link, EACCES}, Row{big, EFBIG},
                         Row{home.path() + "/missing.png", ENOENT}, Row{folder, EINVAL}}) {
    EXPECT_EQ(resolveAndWait(MXKImageDescriptor::descriptorWithURL(PFURL::fileURLWithPath(row.path))), nullptr)
        << row.path;
    PFErrorRef error;
    // A null picture doesn't say why it is null; reading the file directly gives the error code,
    // which tells a refused place, a file too long, a missing file and a folder apart.
    EXPECT_EQ(LVMImageDescriptorResolver::readImageFile(PFURL::fileURLWithPath(row.path), &error), std::nullopt);
    ASSERT_TRUE(error) << row.path;
    EXPECT_EQ(error->code(), row.error) << row.path;
  }
  ::unlink(outsideTemplate);

  // Data is no file: resolved at once, on any thread.
  auto fromData = lvm_image(MXKImageDescriptor::descriptorWithData(smallPNG()));
  ASSERT_TRUE(fromData);
  EXPECT_EQ(fromData->size().height, 3);
  // No descriptor gives no picture instead of a crash.
  EXPECT_EQ(lvm_image(nullptr), nullptr);
}

TEST_F(LVMMemberImagesTest, ControllersAreSharedPerMemberSizeAndOptionsAndFollowTheMember) {
  // Time stands still until the test advances it, which makes the 0.1 s delay below exact.
  PFScopedManualClock clock;
  auto member = lvmMember("s1", "Ada", "Quill");
  auto controller = LVMClassMemberImageController::imageControllerForClassMemberImageSizeShowOffline(
      member, {42, 42}, true);
  // The same member, size and offline option give the same controller; changing the option or the
  // size, as the next two checks do, gives another.
  EXPECT_EQ(LVMClassMemberImageController::imageControllerForClassMemberImageSizeShowOffline(member, {42, 42}, true),
            controller);
  EXPECT_NE(LVMClassMemberImageController::imageControllerForClassMemberImageSize(member, {42, 42}), controller);
  EXPECT_NE(LVMClassMemberImageController::imageControllerForClassMemberImageSizeShowOffline(member, {60, 60}, true),
            controller);

  // Offline: the disabled colour.
  EXPECT_FALSE(controller->isRendered());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return controller->isRendered(); }));
  // Kept to compare with the picture drawn once the member is online.
  auto offline = controller->image();
  EXPECT_TRUE(LVMColorsAreEqual(controller->faceholePropertiesWithImage(nullptr)->color(),
                                LVMColors::disabledAvatarColor()));

  // Online: the member's own colour, 0.1 s after the change, drawn once for a burst.
  int imageChanges = 0;
  // Options of 0 ask for no initial call, so the count starts with the first change after this
  // line.
  auto token = controller->addObserver("image", 0, [&](const PFKeyValueChange&) { ++imageChanges; });
  lvmBringOnline(*member);
  // A second change right after the first: together they are the burst that must end in one
  // drawing.
  member->updateWithStudent(*lvmStudent("s1", "Ada", "Quill"));
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  // The main loop has run dry but the clock hasn't moved, so the redraw is waiting for time and
  // not just for a turn of the loop.
  EXPECT_EQ(imageChanges, 0);
  clock.advance(0.1);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return imageChanges > 0; }));
  EXPECT_EQ(imageChanges, 1);
  EXPECT_TRUE(LVMColorsAreEqual(controller->faceholePropertiesWithImage(nullptr)->color(), lvm_studentColor(*member)));
  // Compares the drawn bytes too, since the colour checked above comes from the properties and
  // would not reveal a stale picture.
  EXPECT_NE(controller->image()->PNGRepresentation(), offline->PNGRepresentation());

  auto dimmed = LVMClassMemberImageController::imageControllerForClassMemberImageSizeDimmed(member, {42, 42}, true);
  EXPECT_TRUE(LVMColorsAreEqual(dimmed->faceholePropertiesWithImage(nullptr)->overlayColor(),
                                LVMColors::faceholeDimmingOverlayColor()));
}

TEST_F(LVMMemberImagesTest, AStudentsNinetyPointFaceIsTheirMonogramOnTheirColour) {
  // "Anna Berg" hashes to palette index 4, blue (44, 178, 235).
  auto member = lvmMember("s9", "Anna", "Berg");
  // The letters counted below come from this monogram, so the test stops here if it differs.
  ASSERT_EQ(member->monogram(), std::optional<std::string>("AB"));
  auto controller = LVMClassMemberImageController::imageControllerForClassMemberImageSize(member, {90, 90});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return controller->isRendered(); }));
  auto picture = MXKCGImageUtilities::createCGImageWithData(controller->image()->PNGRepresentation());
  ASSERT_TRUE(picture);
  // A face of 90 points gives 90 pixels here, so the coordinates below can be read as either.
  EXPECT_EQ(picture->width(), 90u);
  EXPECT_EQ(picture->height(), 90u);
  // Near the left edge at mid height, outside the square searched for letters, so this pixel shows
  // plain background.
  const std::uint8_t* background = picture->pixelAt(8, 45);  // B, G, R, A; opaque, so not premultiplied
  EXPECT_EQ(background[3], 255);
  EXPECT_NEAR(background[2], 44, 2);
  EXPECT_NEAR(background[1], 178, 2);
  EXPECT_NEAR(background[0], 235, 2);
  int white = 0;
  for (std::size_t y = 20; y < 70; ++y) {
    for (std::size_t x = 20; x < 70; ++x) {
      const std::uint8_t* p = picture->pixelAt(x, y);
      // The background can't be counted: its green of 178 and red of 44 are far below 235, though
      // its blue comes close.
      if (p[0] > 235 && p[1] > 235 && p[2] > 235) ++white;
    }
  }
  // The square holds 50 by 50, or 2500 pixels, so 150 asks for about 6 % white: enough to show
  // letters without fixing their exact shape.
  EXPECT_GT(white, 150);  // the letters
}

namespace {

// A fault manager over an on-disk cache in a given folder, with a composer that counts its calls.
// The composer captures `this`, so a fixture must stay where it was constructed. The cache is
// handed over by reference and declared before the manager, so it is destroyed after it.
struct GroupFixture {
  std::shared_ptr<MXKFileBackedGroupImageCache> groupImages;
  std::shared_ptr<LVMShareTargetImageFaultManager> manager;
  int compositions = 0;
  std::size_t composedFaces = 0;

  explicit GroupFixture(const std::string& folder) {
    groupImages = std::make_shared<MXKFileBackedGroupImageCache>(PFURL::fileURLWithPath(folder, true));
    manager = std::make_shared<LVMShareTargetImageFaultManager>(
        *groupImages, LVMFaceholeImageCache::makeWithDefaultDataStore(),
        [this](const std::vector<std::shared_ptr<MXKImage>>& faces) {
          ++compositions;  // on the background queue; read after the fault ended
          composedFaces = faces.size();
          // Needs at least one face; the 135 by 135 canvas is the size the stored picture is
          // checked for.
          return faces.back()->imageByEnlargingCanvasToSize({135, 135});
        });
  }
};

}  // namespace

TEST_F(LVMMemberImagesTest, AGroupPictureIsMadeOnceFromTheFirstThreeStudents) {
  GroupFixture fixture(home.path() + "/GroupImages");
  // Four students out of order: sorting puts Dee Zed last, so she is the one left out of the three
  // faces.
  const std::vector<std::shared_ptr<MXKClassMember>> members = {
      lvmMember("s4", "Dee", "Zed"), lvmMember("s1", "Ada", "Quill"), lvmMember("s3", "Cy", "Young"),
      lvmMember("s2", "Bo", "Rex")};
  std::vector<PFErrorRef> ends;
  int endCount = 0;
  auto record = [&](const PFErrorRef& error) {
    ends.push_back(error);
    ++endCount;
  };
  // Starts the generation; its completion comes later, from the main loop, as the second of the
  // two ends.
  fixture.manager->faultShareTargetGroupImageForClassMembers(members, record);
  fixture.manager->faultShareTargetGroupImageForClassMembers(members, record);  // in progress: nothing more
  EXPECT_EQ(fixture.manager->inProgressGenerationCount(), 1u);
  // The one end so far belongs to the repeated request, which completes during the call while the
  // first goes on. That makes ends[1] the result of the generation itself.
  EXPECT_EQ(endCount, 1);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return endCount == 2; }));
  EXPECT_EQ(ends[1], nullptr);
  EXPECT_EQ(fixture.compositions, 1);
  EXPECT_EQ(fixture.composedFaces, 3u);
  EXPECT_EQ(fixture.manager->inProgressGenerationCount(), 0u);

  // Ada, Bo, Cy by the class's order; their monograms stand for their pictures.
  auto descriptor = mxk_shareTargetDescriptorForActiveImageIdentifiers({"<Monogram: AQ>", "<Monogram: BR>", "<Monogram: CY>"});
  // The cache is looked up by the three identifiers in class order, so a wrong choice or order of
  // students fails here.
  ASSERT_TRUE(fixture.groupImages->containsImageForDescriptor(*descriptor));
  auto stored = MXKCGImageUtilities::createCGImageWithData(fixture.groupImages->groupImageDataForDescriptor(*descriptor));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->width(), 135u);

  fixture.manager->faultShareTargetGroupImageForClassMembers(members, record);  // stored: nothing to do
  // Checked without running the loop: a request for a stored picture completes within the call,
  // and so does the one for no members below.
  EXPECT_EQ(endCount, 3);
  EXPECT_EQ(fixture.compositions, 1);
  fixture.manager->faultShareTargetGroupImageForClassMembers({}, record);
  EXPECT_EQ(endCount, 4);
}

TEST_F(LVMMemberImagesTest, AGroupPictureWhoseFacesNeverComeEndsWithATimeOut) {
  PFScopedManualClock clock;
  GroupFixture fixture(home.path() + "/GroupImages");
  const std::vector<std::shared_ptr<MXKClassMember>> members = {lvmMember("s1", "Ada", "Quill"),
                                                                lvmMember("s2", "Bo", "Rex")};
  // Nothing drawn ever starts.
  KXTOperationQueue::lsk_backgroundQueue()->setSuspended(true);
  // Two levels: the outer optional says whether the completion ran, the inner reference holds its
  // error, null on success.
  std::optional<PFErrorRef> ended;
  fixture.manager->faultShareTargetGroupImageForClassMembers(members, [&](const PFErrorRef& error) { ended = error; });
  // One second short of the limit nothing may have ended; the last second then brings the
  // time-out, which pins the limit to kTimeout itself.
  clock.advance(LVMShareTargetImageFaultManager::kTimeout - 1);
  EXPECT_FALSE(ended);
  EXPECT_EQ(fixture.manager->inProgressGenerationCount(), 1u);
  clock.advance(1);
  // No loop is run in between, so the completion has to come while the clock advances.
  ASSERT_TRUE(ended);
  ASSERT_TRUE(*ended);
  EXPECT_EQ((*ended)->code(), ETIMEDOUT);
  EXPECT_EQ(fixture.manager->inProgressGenerationCount(), 0u);

  // The late faces are dropped; asking again starts anew and succeeds.
  KXTOperationQueue::lsk_backgroundQueue()->setSuspended(false);
  std::optional<PFErrorRef> again;
  fixture.manager->faultShareTargetGroupImageForClassMembers(members, [&](const PFErrorRef& error) { again = error; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return again.has_value(); }));
  EXPECT_EQ(*again, nullptr);
  // One composition over both attempts: the faces asked for by the first did not lead to a picture
  // of their own.
  EXPECT_EQ(fixture.compositions, 1);
}

// Every student picture and preview reaches the screen through the
// resolver: its bytes are decoded on the background queue, which the test
// holds, while the main loop goes on; the picture comes as large as it is
// shown, and a bomb comes as nothing.
TEST_F(LVMMemberImagesTest, PicturesAreDecodedOffTheMainLoopAtTheSizeTheyAreShown) {
  struct Row {
    const char* what;
    PFData data;
    std::size_t side;
    // Large pictures shrink in proportion until the longer side fits: 2000 by 1000 becomes 1024 by
    // 512, and 4096 by 4096 becomes 512 by 512. The 4 by 3 picture is not enlarged. A progressive
    // JPEG is refused at 4096 but shown at 1024, so its size decides and not its format.
    std::optional<PFSize> shown;  // nothing: refused
  } rows[] = {
      {"a JPEG student picture at the bound", mxk_testJPEGOfSize(4096, 4096),
       LVMImageDescriptorResolver::kStudentPicturePixelSide, PFSize{512, 512}},
      {"a PNG preview", mxk_testPNGOfSize(2000, 1000), LVMImageDescriptorResolver::kPreviewPixelSide,
       PFSize{1024, 512}},
      {"a small PNG student picture", smallPNG(), LVMImageDescriptorResolver::kStudentPicturePixelSide, PFSize{4, 3}},
      {"a PNG inflating past its rows", mxk_testPNGInflatingPastItsRows(16, 16, 16u << 20),
       LVMImageDescriptorResolver::kStudentPicturePixelSide, std::nullopt},
      {"a progressive JPEG repeating a scan", mxk_testProgressiveJPEGRepeatingItsLastScan(64, 64, 200),
       LVMImageDescriptorResolver::kStudentPicturePixelSide, std::nullopt},
      // Pictures the decoder would hold whole: 48 MB of coefficients, 16 MB
      // of rows, for a face of 1 MB.
      {"a progressive JPEG student picture at the bound", mxk_testJPEGOfSize(4096, 4096, true),
       LVMImageDescriptorResolver::kStudentPicturePixelSide, std::nullopt},
      {"an interlaced PNG student picture of 4 M pixels", mxk_testPNGOfSize(2048, 2048, true),
       LVMImageDescriptorResolver::kStudentPicturePixelSide, std::nullopt},
      {"a progressive JPEG student picture of 1 M pixels", mxk_testJPEGOfSize(1024, 1024, true),
       LVMImageDescriptorResolver::kStudentPicturePixelSide, PFSize{512, 512}},
  };
  for (const auto& row : rows) {
    // Held before the request is made, so no decoding can slip through ahead of the checks below.
    KXTOperationQueue::lsk_backgroundQueue()->setSuspended(true);
    bool done = false;
    std::shared_ptr<MXKImage> image;
    lvm_imageWithCompletion(
        MXKImageDescriptor::descriptorWithData(row.data),
        [&](const std::shared_ptr<MXKImage>& got) {
          image = got;
          done = true;
        },
        row.side);
    // Posted after the request: if decoding blocked the main loop, this block would not get its
    // turn.
    bool ticked = false;
    PFRunLoop::main().performBlock([&] { ticked = true; });
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return ticked; })) << row.what;
    EXPECT_TRUE(PFRunMainLoopUntilIdle()) << row.what;
    // With the loop idle and the queue held, a finished request could only have been decoded on
    // the main thread.
    EXPECT_FALSE(done) << row.what << ": decoded while the worker was held";
    KXTOperationQueue::lsk_backgroundQueue()->setSuspended(false);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return done; })) << row.what;
    if (row.shown) {
      ASSERT_TRUE(image) << row.what;
      EXPECT_EQ(image->size(), *row.shown) << row.what;
      // The size the image reports could be right while its bitmap is still full size, so the
      // pixels are measured as well.
      EXPECT_EQ(MXKCGImageUtilities::pixelSizeOfCGImage(image->CGImage()), *row.shown) << row.what;
    } else {
      // A refused picture still calls its completion, with null, so whoever waits for it is not
      // left hanging.
      EXPECT_FALSE(image) << row.what;
    }
  }
}

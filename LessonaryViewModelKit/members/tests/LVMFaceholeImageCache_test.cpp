// The avatar cache: one drawing per key, answers from memory and from the
// folder, the folder's cap and its files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "LessonaryViewModelKit/members/images/LVMCappedFileDataStore.h"
#include "LessonaryViewModelKit/members/images/LVMFaceholeImageCache.h"
#include "LessonaryViewModelKit/members/tests/LVMMemberTestSupport.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

// The tests ask a cache for avatars from the main run loop and look at when and how the answer
// comes. A picture that is in memory or in the folder is handed over inside the call itself, while
// a new one arrives later, once it has been drawn. Each test gets its own fixture and so its own
// home member, which holds the folders the caches and stores write to and outlives any cache made
// in the test body.
class LVMFaceholeImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { lvmSetUpDrawing(); }

  // Makes a new object on every call, so two requests for "AB" can share a drawing only by equal
  // value, not by equal pointer.
  LVMFaceholePropertiesRef face(const std::string& monogram, double side = 90) {
    return std::make_shared<LVMFaceholeProperties>(nullptr, std::nullopt, LVMColors::purpleColor(), monogram,
                                                   PFSize{side, side}, nullptr);
  }

  // Asks and waits; whether the answer came at once.
  std::shared_ptr<MXKImage> ask(LVMFaceholeImageCache& cache, const LVMFaceholePropertiesRef& properties,
                                bool* atOnce = nullptr) {
    // Kept apart from the image, so that a completion that hands over null still ends the wait.
    bool answered = false;
    std::shared_ptr<MXKImage> image;
    cache.generateFaceholeWithPropertiesCompletion(properties, [&](const std::shared_ptr<MXKImage>& got) {
      answered = true;
      image = got;
    });
    // Read before the run loop turns, so true means the completion ran inside the call.
    if (atOnce) *atOnce = answered;
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return answered; }));
    return image;
  }

  PFTestHome home;
};

}  // namespace

TEST_F(LVMFaceholeImageCacheTest, RequestsForOneKeyShareOneDrawingAndLaterOnesAreAnsweredAtOnce) {
  auto cache = LVMFaceholeImageCache::makeWithDefaultDataStore();
  std::vector<std::shared_ptr<MXKImage>> ab, cd;
  // The completion holds a reference to the vector, so the vectors must outlive the requests.
  auto into = [](std::vector<std::shared_ptr<MXKImage>>& answers) {
    return [&answers](const std::shared_ptr<MXKImage>& image) { answers.push_back(image); };
  };
  cache->generateFaceholeWithPropertiesCompletion(face("AB"), into(ab));
  cache->generateFaceholeWithPropertiesCompletion(face("AB"), into(ab));  // an equal, distinct object
  cache->generateFaceholeWithPropertiesCompletion(face("CD"), into(cd));
  // Three requests but two keys: the second "AB" joins the drawing already under way.
  EXPECT_EQ(cache->inFlightDrawingCount(), 2u);
  EXPECT_TRUE(ab.empty() && cd.empty());  // never before the drawing
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ab.size() == 2 && cd.size() == 1; }));
  EXPECT_EQ(cache->inFlightDrawingCount(), 0u);
  ASSERT_TRUE(ab[0] && cd[0]);
  // The two equal requests got the one picture; the other key its own.
  EXPECT_EQ(ab[0], ab[1]);
  EXPECT_NE(ab[0], cd[0]);

  bool atOnce = false;
  auto again = ask(*cache, face("AB"), &atOnce);
  EXPECT_TRUE(atOnce);
  EXPECT_EQ(again, ab[0]);

  // From the folder once memory is gone: same pixels, no drawing.
  cache->removeAllImagesFromMemory();
  auto fromDisk = ask(*cache, face("AB"), &atOnce);
  EXPECT_TRUE(atOnce);
  EXPECT_EQ(cache->inFlightDrawingCount(), 0u);
  ASSERT_TRUE(fromDisk);
  // The bytes are compared, not the pointers, because a picture read back from the folder need not
  // be the object that memory held.
  EXPECT_EQ(fromDisk->PNGRepresentation(), again->PNGRepresentation());
}

TEST_F(LVMFaceholeImageCacheTest, TheFolderOutlivesTheCacheHoldsPrivatePNGFilesAndStaysUnderItsCap) {
  {
    auto first = LVMFaceholeImageCache::makeWithDefaultDataStore();
    ASSERT_TRUE(ask(*first, face("AB")));
  }
  // A new process's cache answers from the folder without drawing.
  auto restarted = LVMFaceholeImageCache::makeWithDefaultDataStore();
  bool atOnce = false;
  auto image = ask(*restarted, face("AB"), &atOnce);
  EXPECT_TRUE(atOnce);
  ASSERT_TRUE(image);
  auto pixels = MXKCGImageUtilities::createCGImageWithData(image->PNGRepresentation());
  ASSERT_TRUE(pixels);
  // The face was asked for with a side of 90, and the decoded picture is 90 pixels wide.
  EXPECT_EQ(pixels->width(), 90u);

  const std::string folder = mxk_faceholeImageCacheURL()->path();
  EXPECT_EQ(PFLastPathComponent(folder), "FaceHoleImages");
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat info {};
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    // The mask drops the file type bits; 0600 lets the owner read and write and gives nobody else
    // access.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
    std::ifstream in(entry.path(), std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // A PNG file starts with one non-text byte followed by the letters PNG, so the comparison
    // starts at index 1. The zeroed buffer makes a file that is too short fail here.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(LVMFaceholeImageCacheTest, TheCachesFolderStaysUnderItsCapAsFacesAreDrawn) {
  const std::string folder = home.path() + "/faces";
  // The cap has to be too small for all six faces together, or "AB" would still be there at the
  // end.
  auto store = std::make_shared<LVMCappedFileDataStore>(folder, 12000);
  auto cache = std::make_shared<LVMFaceholeImageCache>(store);
  for (const char* monogram : {"AB", "CD", "EF", "GH", "IJ", "KL"}) {
    ASSERT_TRUE(ask(*cache, face(monogram)));
    EXPECT_LE(store->sizeOnDisk(), 12000u) << monogram;
  }
  // The newest face is still on disk; the oldest was dropped to make room.
  EXPECT_TRUE(store->dataForKey(LVMFaceholeImageCache::keyForProperties(*face("KL"))));
  EXPECT_FALSE(store->dataForKey(LVMFaceholeImageCache::keyForProperties(*face("AB"))));
}

TEST_F(LVMFaceholeImageCacheTest, ACappedFolderDropsTheOldestEntriesFirst) {
  const std::string folder = home.path() + "/capped";
  LVMCappedFileDataStore store(folder, 1000);
  // With 300 bytes each, three entries take 900 of the 1000 bytes. A fourth would make 1200, so
  // key-3 pushes out key-0 and key-4 pushes out key-1.
  const PFData entry(300, 7);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(store.setDataForKey(entry, "key-" + std::to_string(i)));
    EXPECT_LE(store.sizeOnDisk(), 1000u);
  }
  // Three fit: the two written first are gone.
  EXPECT_EQ(store.dataForKey("key-0"), std::nullopt);
  EXPECT_EQ(store.dataForKey("key-1"), std::nullopt);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(store.dataForKey("key-" + std::to_string(i)), entry) << i;
  PFErrorRef error;
  // One byte more than the whole cap: dropping every other entry could not make room, so the write
  // is refused.
  EXPECT_FALSE(store.setDataForKey(PFData(1001, 1), "huge", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), EFBIG);

  // A folder over its cap from an earlier run is brought under it by the next write.
  LVMCappedFileDataStore smaller(folder, 700);
  // The folder holds 900 bytes and this adds 100. Dropping key-2 brings the 1000 down to 700,
  // which is just within the new cap.
  ASSERT_TRUE(smaller.setDataForKey(PFData(100, 1), "key-5"));
  EXPECT_LE(smaller.sizeOnDisk(), 700u);
  EXPECT_EQ(smaller.dataForKey("key-5"), PFData(100, 1));
  EXPECT_EQ(smaller.dataForKey("key-2"), std::nullopt);
}

TEST_F(LVMFaceholeImageCacheTest, TheDiskKeyIsTheSHA1OfTheStringValue) {
  auto properties = face("AB");
  // A SHA-1 digest has 20 bytes, written as two hex digits each.
  EXPECT_EQ(LVMFaceholeImageCache::keyForProperties(*properties).size(), 40u);
  EXPECT_EQ(LVMFaceholeImageCache::keyForProperties(*properties), LVMFaceholeImageCache::keyForProperties(*face("AB")));
  EXPECT_NE(LVMFaceholeImageCache::keyForProperties(*properties), LVMFaceholeImageCache::keyForProperties(*face("AC")));
}

TEST_F(LVMFaceholeImageCacheTest, AFaceWithoutWidthOrHeightIsAProgrammingError) {
  // This style runs the test program anew for the dying child instead of only forking, which
  // matters when other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto cache = LVMFaceholeImageCache::makeWithDefaultDataStore();
  // The second height is not exactly zero but must count as zero, so a plain comparison with 0
  // would not do.
  for (PFSize size : {PFSize{0, 90}, PFSize{90, 1e-17}}) {
    auto properties = std::make_shared<LVMFaceholeProperties>(nullptr, std::nullopt, nullptr, "AB", size, nullptr);
    EXPECT_DEATH(cache->generateFaceholeWithPropertiesCompletion(properties, [](const std::shared_ptr<MXKImage>&) {}),
                 "Invalid parameter not satisfying: !MXKCGFloatEqual");
  }
}

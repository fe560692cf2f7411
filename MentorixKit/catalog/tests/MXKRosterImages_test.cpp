/*
 * Checks the pieces behind roster pictures and group comparison: device versions against cohorts,
 * descriptors that name cached group images, the file-backed image cache, monograms, picture
 * compression and the wrapper that compares student groups. FakeImage takes the place of a
 * platform image and writes its own size into its JPEG bytes, so a test can read from the data
 * what was done to the picture. Only the cache test runs on a fixture, because it works in the
 * shared cache folder.
 */
#include <gtest/gtest.h>

#include "MentorixKit/catalog/MXKCompressedUserImageProvider.h"
#include "MentorixKit/catalog/MXKDeeplyComparableStudentGroup.h"
#include "MentorixKit/catalog/MXKDeviceVersionCohort.h"
#include "MentorixKit/catalog/MXKFileBackedGroupImageCache.h"
#include "MentorixKit/catalog/MXKGroupImageDescriptor.h"
#include "MentorixKit/catalog/MXKMonogramGenerator.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/catalog/tests/MXKCatalogTestSupport.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/primitives/MXKImage.h"

using namespace mxk_catalog_test;

namespace {

// An image that records what was asked of it.
class FakeImage : public MXKImage {
 public:
  explicit FakeImage(PFSize size) : size_(size) {}
  // Resizing returns a new image and leaves this one as it was, so the size in the final bytes
  // tells which image was compressed.
  std::shared_ptr<MXKImage> imageByResizingToSize(PFSize size) override { return std::make_shared<FakeImage>(size); }
  std::shared_ptr<MXKImage> imageByEnlargingCanvasToSize(PFSize size) override {
    return std::make_shared<FakeImage>(size);
  }
  // The smaller of the two ratios wins, so both sides fit the box. For 1000 by 400 in a box of 500
  // by 500 the ratios are 0.5 and 1.25, which gives 500 by 200. Nothing caps the scale at 1: 400
  // by 300 in the same box would grow to 500 by 375, so a caller that only wants to shrink must
  // compare sizes first.
  std::shared_ptr<MXKImage> imageByAspectFittingToBox(PFSize box) override {
    double scale = std::min(box.width / size_.width, box.height / size_.height);
    return std::make_shared<FakeImage>(PFSize{size_.width * scale, size_.height * scale});
  }
  std::shared_ptr<MXKImage> imageWithRenderingModeTemplate() override { return nullptr; }
  std::shared_ptr<MXKImage> imageWithRenderingModeOriginal() override { return nullptr; }
  PFData JPEGRepresentationWithCompressionFactor(double factor) override {
    return PFDataFromString(std::to_string(size_.width) + "x" + std::to_string(size_.height) + "@" +
                            std::to_string(factor));
  }
  // One side over the limit is enough, while an equal side does not count as larger.
  bool isLargerThanSize(PFSize size) override { return size_.width > size.width || size_.height > size.height; }
  void drawInRect(PFRect) override {}
  std::shared_ptr<MXKImage> localizedImage() override { return nullptr; }
  PFData PNGRepresentation() override { return {}; }
  PFSize size() override { return size_; }
  std::shared_ptr<PFImage> CGImage() override { return nullptr; }
  bool isTemplateImage() override { return false; }
  std::optional<std::string> accessibilityDescription() override { return std::nullopt; }
  void setAccessibilityDescription(std::optional<std::string>) override {}

 private:
  PFSize size_;
};

}  // namespace

TEST(MXKDeviceVersion, ComparisonAndCohorts) {
  MXKDeviceVersion thirteen("Tabrix", "13.0"), thirteenZero("Tabrix", "13.0.0");
  // A missing third part compares as zero, so the order sees 13.0 and 13.0.0 as the same although
  // isEqual tells them apart.
  EXPECT_EQ(thirteen.compare(thirteenZero), PFComparisonResult::Same);
  EXPECT_FALSE(thirteen.isEqual(thirteenZero));
  // The second part decides, 15 against 14, before the extra 4 is looked at. Descending means that
  // the receiver is the higher version.
  EXPECT_EQ(MXKDeviceVersion("Varnix", "10.15").compare(MXKDeviceVersion("Varnix", "10.14.4")),
            PFComparisonResult::Descending);
  MXKDeviceVersionCohort cohort({MXKDeviceVersion::Tabrix12_2()});
  EXPECT_TRUE(MXKDeviceVersion("Tabrix", "12.2").isAtLeastInCohort(cohort));
  EXPECT_TRUE(thirteen.isAtLeastInCohort(cohort));
  // 12.1.9 stays below 12.2 because 1 is less than 2 in the second part, whatever follows.
  EXPECT_FALSE(MXKDeviceVersion("Tabrix", "12.1.9").isAtLeastInCohort(cohort));
  // The number is high enough, but the cohort has an entry for Tabrix only, so a Varnix version is
  // never in it.
  EXPECT_FALSE(MXKDeviceVersion("Varnix", "15.0").isAtLeastInCohort(cohort));
}

TEST(MXKGroupImageDescriptor, TextFormNamesTheFile) {
  MXKGroupImageDescriptor plain({"a", "b", "c"}, {90, 90.0}, std::nullopt);
  MXKGroupImageDescriptor badged({"a", "b", "c"}, {90, 90}, std::string("star"));
  // Whole sizes print without decimals, so 90 and 90.0 give one text, and a missing badge is
  // spelled out as <None>.
  EXPECT_EQ(plain.stringValue(), "a+b+c|{90, 90}|<None>");
  EXPECT_FALSE(plain.isEqual(badged));
  // If the badge did not reach the file name, the two pictures would overwrite each other in the
  // folder.
  EXPECT_NE(MXKFileBackedGroupImageCache::fileNameForDescriptor(plain),
            MXKFileBackedGroupImageCache::fileNameForDescriptor(badged));
  EXPECT_TRUE(plain.isEqual(*plain.copy()));
  // Equal descriptors must have equal hashes, or a hashed lookup with a copy would miss.
  EXPECT_EQ(plain.hash(), plain.copy()->hash());
}

class GroupImageCache : public CatalogTest {};

TEST_F(GroupImageCache, SharedFolderServesOtherProcessesUntilRemoved) {
  auto folder = mxk_groupImageCacheURL();
  ASSERT_TRUE(folder.has_value());
  MXKGroupImageDescriptor descriptor({"a"}, {90, 90}, std::nullopt);
  MXKFileBackedGroupImageCache writer(folder);
  writer.setGroupImageDataForDescriptor(PFData{1, 2, 3}, descriptor);
  // Another process: its own memory cache, the same folder.
  MXKFileBackedGroupImageCache reader(folder);
  // Nothing was stored through the reader, so a hit here has to come from the folder.
  EXPECT_TRUE(reader.containsImageForDescriptor(descriptor));
  EXPECT_EQ(reader.groupImageDataForDescriptor(descriptor), (PFData{1, 2, 3}));
  writer.removeAllImages();
  // The writer stored the picture itself, so this also shows that its memory was emptied along
  // with the folder. The reader is not asked again, and the test says nothing about what it may
  // still hold.
  EXPECT_FALSE(writer.containsImageForDescriptor(descriptor));
  EXPECT_EQ(writer.groupImageDataForDescriptor(descriptor), std::nullopt);
  writer.removeAllImages();  // a missing folder is no failure
}

TEST(MXKMonogramGenerator, InitialsOrNothing) {
  EXPECT_EQ(MXKMonogramGenerator::monogramForGivenNameFamilyName("Ada", "Lovelace"), "AL");
  // Without either name the result is no value, not an empty string.
  EXPECT_EQ(MXKMonogramGenerator::monogramForGivenNameFamilyName(std::nullopt, std::nullopt), std::nullopt);
}

TEST(MXKCompressedUserImageProvider, ReducesOnlyLargerPictures) {
  // 400 by 300 passes through at its own size, while 1000 by 400 is halved to 500 by 200. Both are
  // compressed with the factor 0.8.
  const std::pair<PFSize, const char*> cases[] = {{{400, 300}, "400.000000x300.000000@0.800000"},
                                                  {{1000, 400}, "500.000000x200.000000@0.800000"}};
  for (const auto& [size, expected] : cases) {
    MXKCompressedUserImageProvider provider(std::make_shared<FakeImage>(size));
    EXPECT_EQ(provider.imageData(), PFDataFromString(expected));
  }
  // No picture gives no data, which callers can tell from empty data.
  MXKCompressedUserImageProvider empty(nullptr);
  EXPECT_EQ(empty.imageData(), std::nullopt);
}

TEST(MXKDeeplyComparableStudentGroup, ComparesEveryField) {
  auto course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1);
  auto group = std::make_shared<MXKTeacherCreatedGroup>(course);
  group->setStudentIdentifiers({"a", "b"});
  MXKDeeplyComparableStudentGroup before(group);
  // The cast brings back the concrete type, which is needed to set the students; it holds because
  // the copied group is an MXKTeacherCreatedGroup.
  auto reordered = std::static_pointer_cast<MXKTeacherCreatedGroup>(group->copy());
  reordered->setStudentIdentifiers({"b", "a"});
  // The order of the students does not count: {"a", "b"} equals {"b", "a"} when all else is the
  // same.
  EXPECT_TRUE(before.isEqual(MXKDeeplyComparableStudentGroup(reordered)));
  group->setGroupName("Readers");
  // The wrapper kept a copy: the change shows only in a new wrapper.
  EXPECT_FALSE(before.isEqual(MXKDeeplyComparableStudentGroup(group)));
}

/*
 * Runs one scenario against both ways of storing extended attributes: in the file system itself
 * and in a sidecar file. The boolean parameter chooses the storage, and the calls and expected
 * errors are the same for both. Only the existence of the sidecar differs, and the scenario checks
 * it while an attribute remains and again after the last one is gone.
 */
#include "platform/foundation/PFExtendedAttributes.h"

#include <gtest/gtest.h>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"

namespace {

class PFExtendedAttributesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The setting is not tied to the fixture and would outlast it, so TearDown puts it back to
    // false for later tests.
    PFSetExtendedAttributesForceSidecar(GetParam());
    // Separate folders keep leftovers of one storage from being seen by the other.
    dir_ = PFPathByAppendingComponent(PFFileManager::defaultManager().temporaryDirectory(),
                                      GetParam() ? "xattr-sidecar" : "xattr");
    ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(dir_, true));
    file_ = dir_ + "/item";
    ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFDataFromString("content"), file_));
  }
  void TearDown() override {
    PFSetExtendedAttributesForceSidecar(false);
    (void)PFFileManager::defaultManager().removeItemAtPath(dir_);  // clean-up only
  }
  std::string dir_, file_;
};

}  // namespace

TEST_P(PFExtendedAttributesTest, RoundTripsInTheUserNamespace) {
  const PFData value = {0x00, 0x01, 0xff};
  ASSERT_TRUE(PFSetExtendedAttribute(file_, "com.vorel.note", value));
  // An empty value is still an attribute: it reads back as empty data and is listed, unlike a
  // missing one.
  ASSERT_TRUE(PFSetExtendedAttribute(file_, "com.vorel.empty", {}));
  EXPECT_EQ(PFGetExtendedAttribute(file_, "com.vorel.note"), value);
  EXPECT_EQ(PFGetExtendedAttribute(file_, "com.vorel.empty"), PFData{});
  // Names come back as they were given, in alphabetical order although the note was stored first.
  EXPECT_EQ(PFListExtendedAttributes(file_).value(), (std::vector<std::string>{"com.vorel.empty", "com.vorel.note"}));

  ASSERT_TRUE(PFSetExtendedAttribute(file_, "com.vorel.note", PFDataFromString("replaced")));
  EXPECT_EQ(PFGetExtendedAttribute(file_, "com.vorel.note"), PFDataFromString("replaced"));

  PFErrorRef error;
  ASSERT_TRUE(PFRemoveExtendedAttribute(file_, "com.vorel.note"));
  EXPECT_FALSE(PFGetExtendedAttribute(file_, "com.vorel.note", &error));
  // Reading and removing a missing attribute report the same code, so callers can tell "not there"
  // from other failures.
  EXPECT_EQ(error->code(), ENODATA);
  EXPECT_FALSE(PFRemoveExtendedAttribute(file_, "com.vorel.note", &error));
  EXPECT_EQ(error->code(), ENODATA);
  EXPECT_EQ(PFListExtendedAttributes(file_).value(), std::vector<std::string>{"com.vorel.empty"});

  EXPECT_FALSE(PFSetExtendedAttribute(dir_ + "/missing", "a", {}, &error));
  EXPECT_EQ(error->code(), ENOENT);
  EXPECT_EQ(error->userInfoValue(PFFilePathErrorKey), PFValue(dir_ + "/missing"));
  EXPECT_FALSE(PFSetExtendedAttribute(file_, "", {}, &error));
  EXPECT_EQ(error->code(), EINVAL);

  // The sidecar, where used, is hidden and goes away with the last attribute.
  EXPECT_EQ(PFFileManager::defaultManager().fileExistsAtPath(PFExtendedAttributesSidecarPath(file_)), GetParam());
  ASSERT_TRUE(PFRemoveExtendedAttribute(file_, "com.vorel.empty"));
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(PFExtendedAttributesSidecarPath(file_)));
  // The folder must hold the item alone, which also rules out stray files under other names.
  EXPECT_EQ(PFFileManager::defaultManager().contentsOfDirectoryAtPath(dir_).value(), std::vector<std::string>{"item"});
}

// Names the two runs after their storage, so a failure shows at once which one broke.
INSTANTIATE_TEST_SUITE_P(Storage, PFExtendedAttributesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sidecar" : "FileSystem"; });

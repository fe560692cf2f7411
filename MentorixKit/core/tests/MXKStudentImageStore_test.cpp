// The store of person pictures: disk behind a memory cache, identifiers
// from URLs the same in every process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "MentorixKit/core/storage/MXKStudentImageStore.h"
#include "platform/foundation/PFPath.h"
#include "platform/lessonarykit/configuration/LSKFileBasedKeyedDataStore.h"

namespace student_image_store_test {

// A keyed store that counts its calls and can be told to fail writes.
class CountingDataStore : public LSKKeyedDataStoreProtocol {
 public:
  explicit CountingDataStore(std::string folder) : files_(std::move(folder)) {}
  mutable int reads = 0;
  int removals = 0;
  bool failWrites = false;
  std::optional<PFData> dataForKey(const std::string& key, PFErrorRef* error) const override {
    ++reads;
    return files_.dataForKey(key, error);
  }
  bool setDataForKey(const PFData& data, const std::string& key, PFErrorRef* error) override {
    if (failWrites) {
      if (error) *error = PFError::errorWithDomain("Test", 1);
      return false;
    }
    return files_.setDataForKey(data, key, error);
  }
  bool removeDataForKey(const std::string& key, PFErrorRef* error) override {
    ++removals;
    return files_.removeDataForKey(key, error);
  }
  const LSKFileBasedKeyedDataStore& files() const { return files_; }

 private:
  LSKFileBasedKeyedDataStore files_;
};

TEST(MXKStudentImageStore, CacheInFrontOfTheDisk) {
  std::string folder = PFHomeDirectory() + "/images-XXXXXX";
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  auto disk = std::make_shared<CountingDataStore>(folder + "/StudentImages");
  MXKStudentImageStore store(disk);
  const PFData picture{1, 2, 3};

  // A failed write is reported and caches nothing.
  disk->failWrites = true;
  PFErrorRef error;
  EXPECT_FALSE(store.storeImageDataForImageIdentifier(picture, "a", &error));
  EXPECT_NE(error, nullptr);
  EXPECT_EQ(store.cachedImageCount(), 0u);
  disk->failWrites = false;

  ASSERT_TRUE(store.storeImageDataForImageIdentifier(picture, "a", &error));
  EXPECT_EQ(store.fetchStoredImageDataWithIdentifier("a"), picture);
  EXPECT_EQ(disk->reads, 0) << "served from the cache";

  // Removed from disk by another process: the cache still answers.
  ASSERT_TRUE(disk->files().pathForKey("a").size() > 0);
  ASSERT_EQ(::unlink(disk->files().pathForKey("a").c_str()), 0);
  EXPECT_EQ(store.fetchStoredImageDataWithIdentifier("a"), picture);

  // Another store over the same folder (the other process) reads the disk once.
  ASSERT_TRUE(store.storeImageDataForImageIdentifier(PFData{9}, "b"));
  auto otherDisk = std::make_shared<CountingDataStore>(folder + "/StudentImages");
  MXKStudentImageStore other(otherDisk);
  EXPECT_EQ(other.fetchStoredImageDataWithIdentifier("b"), PFData{9});
  EXPECT_EQ(other.fetchStoredImageDataWithIdentifier("b"), PFData{9});
  EXPECT_EQ(otherDisk->reads, 1);
  EXPECT_EQ(other.fetchStoredImageDataWithIdentifier("missing"), std::nullopt);

  // Removing a never-stored identifier: the store's answer, the cache untouched.
  const auto cached = store.cachedImageCount();
  EXPECT_TRUE(store.removeStoredImageWithIdentifier("never"));
  EXPECT_EQ(store.cachedImageCount(), cached);
  EXPECT_TRUE(store.removeStoredImageWithIdentifier("b"));
  EXPECT_EQ(store.fetchStoredImageDataWithIdentifier("b"), std::nullopt);
}

TEST(MXKStudentImageStore, IdentifiersOfURLs) {
  auto url = PFURL::URLWithString("https://pictures.example/a.png");
  ASSERT_TRUE(url);
  const auto identifier = MXKStudentImageStore::imageIdentifierForURL(*url);
  EXPECT_EQ(identifier.size(), 40u) << "SHA-1 in hex";
  EXPECT_EQ(identifier, MXKStudentImageStore::imageIdentifierForURL(*PFURL::URLWithString("https://pictures.example/a.png")));
  EXPECT_NE(identifier, MXKStudentImageStore::imageIdentifierForURL(*PFURL::URLWithString("https://pictures.example/b.png")));
}

}  // namespace student_image_store_test

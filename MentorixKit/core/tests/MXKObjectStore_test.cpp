#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <functional>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/storage/MXKDefensiveMigrator.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/core/storage/MXKInMemoryObjectStore.h"
#include "MentorixKit/core/storage/MXKUserDefaultsObjectStore.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

const PFAllowedClasses kErrorClasses{"PFError"};

std::shared_ptr<PFError> sampleObject(long code) {
  return std::const_pointer_cast<PFError>(PFError::errorWithDomain("Sample", code, {{"note", "kept"}}));
}

class Stores : public testing::TestWithParam<std::function<std::shared_ptr<MXKObjectStoring>()>> {
 protected:
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }
  PFTestHome home_;
};

TEST_P(Stores, RoundTripRemoveAndMissingKeys) {
  auto store = GetParam()();
  PFErrorRef error;
  EXPECT_TRUE(store->storedValueForKeyOfClasses("absent", kErrorClasses, &error).isNull());
  EXPECT_EQ(error, nullptr);

  ASSERT_TRUE(store->setStoredValueForKey(PFValue(sampleObject(7)), "catalog", &error)) << error;
  auto first = store->storedValueForKeyOfClasses("catalog", kErrorClasses, &error).objectAs<PFError>();
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(first->code(), 7);
  EXPECT_EQ(first->userInfoValue("note"), PFValue("kept"));
  // Every read decodes afresh: readers never share an object.
  auto second = store->storedValueForKeyOfClasses("catalog", kErrorClasses, &error).objectAs<PFError>();
  EXPECT_NE(first, second);

  // A class outside the allow-list is refused with an error.
  error = nullptr;
  EXPECT_TRUE(store->storedValueForKeyOfClasses("catalog", {PFStringClassName}, &error).isNull());
  EXPECT_NE(error, nullptr);

  // Writing nothing removes; removing a missing key succeeds.
  EXPECT_TRUE(store->setStoredValueForKey(PFValue(), "catalog", &error));
  EXPECT_TRUE(store->storedValueForKeyOfClasses("catalog", kErrorClasses, &error).isNull());
  EXPECT_TRUE(store->removeStoredValueForKey("catalog", &error));
}

// A value the store could not read back is not written: it would be lost
// at the next read. Over the reader's size bound, and within it but over
// what the reader decodes (one string referenced many times).
TEST_P(Stores, AValueTheStoreCouldNotReadBackIsRefusedAndTheOldOneKept) {
  auto store = GetParam()();
  PFErrorRef error;
  ASSERT_TRUE(store->setStoredValueForKey(PFValue(sampleObject(7)), "catalog", &error)) << error;

  const PFValue tooLarge(PFData(16u * 1024 * 1024 + 1, 0x5a));
  const PFValue tooMuchDecoded(PFValue::Array(70, PFValue(std::string(1024 * 1024, 'x'))));
  for (const PFValue* value : {&tooLarge, &tooMuchDecoded}) {
    error = nullptr;
    EXPECT_FALSE(store->setStoredValueForKey(*value, "catalog", &error));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isErrorWithDomainCode(PFPOSIXErrorDomain, EFBIG)) << error->verboseDescription();
    EXPECT_NE(error->underlyingError(), nullptr);
    auto kept = store->storedValueForKeyOfClasses("catalog", kErrorClasses, &error).objectAs<PFError>();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->code(), 7);
  }
  // Just inside the bound is stored.
  EXPECT_TRUE(store->setStoredValueForKey(PFValue(PFData(15u * 1024 * 1024, 0x5a)), "catalog", &error)) << error;
}

INSTANTIATE_TEST_SUITE_P(
    AllKinds, Stores,
    testing::Values([] { return std::make_shared<MXKFileBackedObjectStore>(); },
                    [] { return std::make_shared<MXKUserDefaultsObjectStore>(); },
                    [] { return std::make_shared<MXKInMemoryObjectStore>(); }));

class FileStore : public testing::Test {
 protected:
  PFTestHome home_;
  std::string folder_ = PFPathByAppendingComponent(home_.path(), "store");
  MXKFileBackedObjectStore store_{PFURL::fileURLWithPath(folder_, true)};
};

TEST_F(FileStore, KeysAreFilesAndHiddenFilesAreNotKeys) {
  PFErrorRef error;
  auto keys = store_.allKeys(&error);
  ASSERT_TRUE(keys.has_value()) << error;
  EXPECT_TRUE(keys->empty());  // the folder does not exist yet

  ASSERT_TRUE(store_.setStoredValueForKey(PFValue("a"), "one", &error));
  ASSERT_TRUE(store_.setStoredValueForKey(PFValue("b"), "two", &error));
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFDataFromString("x"),
                                                                  PFPathByAppendingComponent(folder_, ".hidden")));
  EXPECT_TRUE(PFFileManager::defaultManager().fileExistsAtPath(PFPathByAppendingComponent(folder_, "one")));
  EXPECT_EQ(store_.allKeys(&error), (std::set<std::string>{"one", "two"}));

  ASSERT_TRUE(store_.removeStoredValueForKey("one", &error));
  EXPECT_EQ(store_.allKeys(&error), (std::set<std::string>{"two"}));
}

TEST_F(FileStore, TheEmptyKeyHoldsNothing) {
  PFErrorRef error;
  EXPECT_TRUE(store_.storedValueForKeyOfClasses("", {PFStringClassName}, &error).isNull());
  EXPECT_EQ(error, nullptr);
  EXPECT_TRUE(store_.removeStoredValueForKey("", &error));
  EXPECT_EQ(error, nullptr);
  EXPECT_DEATH((void)store_.setStoredValueForKey(PFValue("v"), "", &error), "key \"\" is invalid");
}

TEST_F(FileStore, KeysThatAreNotOneFileNameAreRefused) {
  for (std::string key : {std::string("."), std::string(".."), std::string("../escape"),
                          std::string("a/b"), std::string("nul\0x", 5), std::string(".hidden")}) {
    PFErrorRef error;
    EXPECT_FALSE(store_.setStoredValueForKey(PFValue("v"), key, &error)) << key;
    EXPECT_NE(error, nullptr) << key;
    error = nullptr;
    EXPECT_TRUE(store_.storedValueForKeyOfClasses(key, {PFStringClassName}, &error).isNull());
    EXPECT_NE(error, nullptr) << key;
    error = nullptr;
    EXPECT_FALSE(store_.removeStoredValueForKey(key, &error)) << key;
    EXPECT_NE(error, nullptr) << key;
  }
  // Nothing was written anywhere, inside the folder or beside it.
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(folder_));
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(PFPathByAppendingComponent(home_.path(), "escape")));
}

TEST_F(FileStore, UnreadableFileIsAnErrorNotAbsence) {
  PFErrorRef error;
  ASSERT_TRUE(store_.setStoredValueForKey(PFValue("v"), "garbled", &error));
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFDataFromString("not an archive"),
                                                                  PFPathByAppendingComponent(folder_, "garbled")));
  EXPECT_TRUE(store_.storedValueForKeyOfClasses("garbled", {PFStringClassName}, &error).isNull());
  EXPECT_NE(error, nullptr);
}

// Whatever made a file unreadable, its bytes are kept beside it under a name
// that says so, the key starts empty, a new value can be written, and the
// kept file is no key.
TEST_F(FileStore, AFileThatCannotBeReadIsMovedAsideNeverOverwritten) {
  PFErrorRef error;
  ASSERT_TRUE(store_.setStoredValueForKey(PFValue(sampleObject(7)), "probe", &error)) << error;
  const PFData archive = *PFFileManager::defaultManager().contentsAtPath(PFPathByAppendingComponent(folder_, "probe"));
  PFData flipped = archive;
  // The last bytes locate the object table: damaged, nothing can be read.
  for (std::size_t i = flipped.size() - 8; i < flipped.size(); ++i) flipped[i] ^= 0xA5;
  const struct {
    const char* name;
    std::optional<PFData> bytes;  // nothing: a folder in the file's place
    PFAllowedClasses classes;
  } cases[] = {
      {"cut in half", PFData(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(archive.size() / 2)), kErrorClasses},
      {"flipped bytes", flipped, kErrorClasses},
      {"empty", PFData(), kErrorClasses},
      {"not an archive", PFDataFromString("{\"courses\": []}"), kErrorClasses},
      {"a class not allowed", archive, {PFStringClassName}},
      {"a folder", std::nullopt, kErrorClasses},
  };
  const auto& files = PFFileManager::defaultManager();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = "catalog";
    const std::string path = PFPathByAppendingComponent(folder_, key);
    ASSERT_TRUE(files.removeItemAtPath(folder_));
    ASSERT_TRUE(files.createDirectoryAtPath(folder_, true, 0700));
    if (c.bytes) {
      ASSERT_TRUE(files.writeDataAtomically(*c.bytes, path, 0600));
    }
    else ASSERT_TRUE(files.createDirectoryAtPath(PFPathByAppendingComponent(path, "inner"), true));

    PFLogCapture log;
    error = nullptr;
    EXPECT_TRUE(store_.storedValueForKeyOfClasses(key, c.classes, &error).isNull());
    EXPECT_NE(error, nullptr);
    auto names = *files.contentsOfDirectoryAtPath(folder_);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind(key + ".unreadable-", 0), 0u) << names[0];
    const std::string kept = PFPathByAppendingComponent(folder_, names[0]);
    if (c.bytes) {
      EXPECT_EQ(files.contentsAtPath(kept), c.bytes);
    }
    else EXPECT_TRUE(files.fileExistsAtPath(PFPathByAppendingComponent(kept, "inner")));
    EXPECT_TRUE(log.contains(kept));

    // The key now reads as empty, takes a new value and lists alone.
    error = nullptr;
    EXPECT_TRUE(store_.storedValueForKeyOfClasses(key, kErrorClasses, &error).isNull());
    EXPECT_EQ(error, nullptr);
    ASSERT_TRUE(store_.setStoredValueForKey(PFValue(sampleObject(8)), key, &error)) << error;
    EXPECT_EQ(store_.allKeys(&error), std::set<std::string>{key});
    EXPECT_FALSE(MXKFileBackedObjectStore::isValidKey(names[0]));
  }
}

// When the unreadable file cannot even be moved (a folder the daemon may not
// change), it is kept in place and the key refuses writes and removal.
TEST_F(FileStore, AnUnreadableFileThatCannotBeMovedRefusesWrites) {
  const auto& files = PFFileManager::defaultManager();
  ASSERT_TRUE(files.createDirectoryAtPath(folder_, true, 0700));
  const std::string path = PFPathByAppendingComponent(folder_, "catalog");
  ASSERT_TRUE(files.writeDataAtomically(PFDataFromString("damaged"), path, 0600));
  // A folder without write permission stops the rename, except for root; an
  // immutable one stops it for root too.
  const bool immutable = std::system(("chattr +i '" + folder_ + "' 2>/dev/null").c_str()) == 0;
  if (!immutable && ::geteuid() == 0) GTEST_SKIP() << "no way to make the folder unchangeable here";
  if (!immutable) ::chmod(folder_.c_str(), 0500);
  PFErrorRef error;
  EXPECT_TRUE(store_.storedValueForKeyOfClasses("catalog", kErrorClasses, &error).isNull());
  EXPECT_NE(error, nullptr);
  error = nullptr;
  EXPECT_FALSE(store_.setStoredValueForKey(PFValue(sampleObject(1)), "catalog", &error));
  EXPECT_NE(error, nullptr);
  EXPECT_FALSE(store_.removeStoredValueForKey("catalog", &error));
  if (immutable) std::system(("chattr -i '" + folder_ + "'").c_str());
  else ::chmod(folder_.c_str(), 0700);
  EXPECT_EQ(files.contentsAtPath(path), PFDataFromString("damaged"));
}

TEST_F(FileStore, DataIsTheOwnersOnlyAndStaleStagingFilesGo) {
  const auto& files = PFFileManager::defaultManager();
  // A folder and a staging file left by an older version's write killed midway.
  ASSERT_TRUE(files.createDirectoryAtPath(folder_, true, 0755));
  const std::string stale = PFPathByAppendingComponent(folder_, ".catalog.tmp-0123456789abcdef");
  const std::string fresh = PFPathByAppendingComponent(folder_, ".catalog.tmp-fedcba9876543210");
  ASSERT_TRUE(files.writeDataAtomically(PFDataFromString("half"), stale));
  ASSERT_TRUE(files.writeDataAtomically(PFDataFromString("in progress"), fresh));
  const struct timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), anHourAgo, AT_SYMLINK_NOFOLLOW), 0);

  MXKFileBackedObjectStore store{PFURL::fileURLWithPath(folder_, true)};
  EXPECT_FALSE(files.fileExistsAtPath(stale));
  EXPECT_TRUE(files.fileExistsAtPath(fresh));  // may be another writer's

  PFErrorRef error;
  ASSERT_TRUE(store.setStoredValueForKey(PFValue("v"), "catalog", &error)) << error;
  EXPECT_EQ(files.attributesOfItemAtPath(folder_)->permissions, 0700u);
  EXPECT_EQ(files.attributesOfItemAtPath(PFPathByAppendingComponent(folder_, "catalog"))->permissions, 0600u);
}

TEST(UserDefaultsStore, KeepsAKeyListOnlyWithAKeyStorageKey) {
  PFTestHome home;
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
  PFErrorRef error;
  MXKUserDefaultsObjectStore withoutList;
  EXPECT_EQ(withoutList.allKeys(&error), std::nullopt);
  EXPECT_EQ(error, nullptr);

  const std::string listKey = "keys-" + PFUUID::UUID().UUIDString();
  MXKUserDefaultsObjectStore store(listKey);
  ASSERT_TRUE(store.setStoredValueForKey(PFValue("a"), "k1", &error));
  ASSERT_TRUE(store.setStoredValueForKey(PFValue("b"), "k2", &error));
  EXPECT_EQ(store.allKeys(&error), (std::set<std::string>{"k1", "k2"}));
  ASSERT_TRUE(store.removeStoredValueForKey("k1", &error));
  ASSERT_TRUE(store.removeStoredValueForKey("k2", &error));
  EXPECT_EQ(store.allKeys(&error), (std::set<std::string>{}));
}

// A destination whose writes fail, for the defensive path.
class FailingStore : public MXKInMemoryObjectStore {
 public:
  bool failWrites = true;
  bool setStoredValueForKey(const PFValue& value, const std::string& key, PFErrorRef* error) override {
    if (failWrites) return PFSetError(error, PFError::posixError(EIO));
    return MXKInMemoryObjectStore::setStoredValueForKey(value, key, error);
  }
};

TEST(DefensiveMigrator, MovesAbsentKeysAndNeverReplacesDestinationValues) {
  auto source = std::make_shared<MXKInMemoryObjectStore>();
  auto destination = std::make_shared<MXKInMemoryObjectStore>();
  PFErrorRef error;
  ASSERT_TRUE(source->setStoredValueForKey(PFValue("old-a"), "a", &error));
  ASSERT_TRUE(source->setStoredValueForKey(PFValue("old-b"), "b", &error));
  ASSERT_TRUE(destination->setStoredValueForKey(PFValue("new-b"), "b", &error));

  const PFAllowedClasses strings{PFStringClassName};
  MXKDefensiveMigrator migrator(source, destination,
                                {std::make_shared<MXKMigratorKey>("a", strings),
                                 std::make_shared<MXKMigratorKey>("b", strings),
                                 std::make_shared<MXKMigratorKey>("missing", strings)});
  PFLogCapture log;
  migrator.migrate();

  EXPECT_EQ(destination->storedValueForKeyOfClasses("a", strings, &error), PFValue("old-a"));
  EXPECT_TRUE(source->storedValueForKeyOfClasses("a", strings, &error).isNull());
  // "b" is untouched in both stores.
  EXPECT_EQ(destination->storedValueForKeyOfClasses("b", strings, &error), PFValue("new-b"));
  EXPECT_EQ(source->storedValueForKeyOfClasses("b", strings, &error), PFValue("old-b"));
  EXPECT_TRUE(log.contains("MXKDefensiveMigrator: successfully migrated key <a (PFString)>"));
  EXPECT_TRUE(log.contains("Destination store already contains value for key <b (PFString)>. Not migrating"));
  EXPECT_TRUE(log.contains("nil value for key <missing (PFString)> found in source store. Not migrating"));
}

TEST(DefensiveMigrator, FailedWriteKeepsTheSourceForALaterRun) {
  auto source = std::make_shared<MXKInMemoryObjectStore>();
  auto destination = std::make_shared<FailingStore>();
  PFErrorRef error;
  ASSERT_TRUE(source->setStoredValueForKey(PFValue("value"), "k", &error));
  const PFAllowedClasses strings{PFStringClassName};
  MXKDefensiveMigrator migrator(source, destination, {std::make_shared<MXKMigratorKey>("k", strings)});

  PFLogCapture log;
  migrator.migrate();
  EXPECT_EQ(source->storedValueForKeyOfClasses("k", strings, &error), PFValue("value"));
  EXPECT_TRUE(log.contains("failed to save value for key <k (PFString)> into destination. Keeping key in old store"));

  destination->failWrites = false;
  migrator.migrate();
  EXPECT_TRUE(source->storedValueForKeyOfClasses("k", strings, &error).isNull());
  EXPECT_EQ(destination->storedValueForKeyOfClasses("k", strings, &error), PFValue("value"));
}

TEST(MigratorKey, EqualityIgnoresClassOrderAndRepeats) {
  MXKMigratorKey a("catalog", {"MXKCourse", "PFString"});
  MXKMigratorKey b("catalog", {"PFString", "MXKCourse", "PFString"});
  MXKMigratorKey other("catalog", {"PFString"});
  MXKMigratorKey renamed("catalog2", {"MXKCourse", "PFString"});
  EXPECT_TRUE(a.isEqual(b));
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a.isEqual(other));
  EXPECT_FALSE(a.isEqual(renamed));
  EXPECT_EQ(b.description(), "<catalog (MXKCourse, PFString)>");
}

}  // namespace

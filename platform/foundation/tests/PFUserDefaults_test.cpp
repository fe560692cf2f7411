/*
 * Tests PFUserDefaults, which keeps the values of a suite in a property list file in the
 * Preferences folder and lays them over registered defaults held in memory. Reads look at stored
 * values first; writes go to the file, where a second instance of the same suite finds them. The
 * tests cover typed reads, refused values, the file's format and permissions, unreadable files,
 * outside changes with observers, and sharing between threads. They take their suite names from
 * uniqueSuite, so that one test's values don't show up in another's.
 */
#include "platform/foundation/PFUserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"

namespace {

// Joins the running test's name and a counter, so that two calls in one process give different
// suites even within a loop. Call it from inside a test: gtest has no current test info elsewhere.
std::string uniqueSuite() {
  static int n = 0;
  return "com.vorel.test." + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." +
         std::to_string(++n);
}

}  // namespace

TEST(PFUserDefaultsTest, TypedReadsNeverConfuseKinds) {
  PFUserDefaults defaults(uniqueSuite());
  ASSERT_TRUE(defaults.setObjectForKey(true, "flag"));
  ASSERT_TRUE(defaults.setObjectForKey(10, "count"));
  ASSERT_TRUE(defaults.setObjectForKey(2.75, "ratio"));
  ASSERT_TRUE(defaults.setObjectForKey("10", "text"));
  ASSERT_TRUE(defaults.setObjectForKey(PFValue::array({"a", 1}), "list"));
  ASSERT_TRUE(defaults.setObjectForKey(PFValue::dictionary({{"k", "v"}}), "map"));
  ASSERT_TRUE(defaults.setObjectForKey(PFData{1, 2}, "blob"));
  ASSERT_TRUE(defaults.setObjectForKey(1e300, "huge"));
  ASSERT_TRUE(defaults.setObjectForKey(-9.3e18, "tooLow"));

  struct Row {
    const char* key;
    bool b;
    std::int64_t i;
    double d;
  };
  // A value of the wrong kind reads as false, 0 or 0.0, just as a missing key does. Reals are cut
  // towards zero for integer reads, so 2.75 gives 2. One beyond 64 bits gives 0 instead of a
  // clamped value: -9.3e18 lies below the minimum of about -9.22e18, yet still reads as a double.
  const Row rows[] = {
      {"flag", true, 0, 0.0},   // a boolean is no number
      {"count", false, 10, 10.0},  // a number is no boolean
      {"ratio", false, 2, 2.75},
      {"text", false, 0, 0.0},  // text is never parsed
      {"missing", false, 0, 0.0},
      {"huge", false, 0, 1e300},  // no integer holds it
      {"tooLow", false, 0, -9.3e18},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(defaults.boolForKey(r.key), r.b) << r.key;
    EXPECT_EQ(defaults.integerForKey(r.key), r.i) << r.key;
    EXPECT_EQ(defaults.doubleForKey(r.key), r.d) << r.key;
  }
  EXPECT_EQ(defaults.stringForKey("text"), "10");
  // These getters return an empty optional on a mismatch, so the number 10 is not turned into the
  // text "10".
  EXPECT_FALSE(defaults.stringForKey("count"));
  EXPECT_EQ(defaults.arrayForKey("list"), PFValue::Array({"a", 1}));
  EXPECT_FALSE(defaults.arrayForKey("map"));
  EXPECT_EQ(defaults.dictionaryForKey("map"), PFValue::Dictionary({{"k", "v"}}));
  EXPECT_FALSE(defaults.dictionaryForKey("list"));
  EXPECT_EQ(defaults.dataForKey("blob"), (PFData{1, 2}));
  EXPECT_FALSE(defaults.dataForKey("text"));
}

TEST(PFUserDefaultsTest, RegisteredDefaultsSitBelowStoredValues) {
  PFUserDefaults defaults(uniqueSuite());
  defaults.registerDefaults({{"MaxConcurrentConnections", 250}, {"MXKAgendasEnabled", true}});
  EXPECT_EQ(defaults.integerForKey("MaxConcurrentConnections"), 250);
  EXPECT_TRUE(defaults.boolForKey("MXKAgendasEnabled"));

  ASSERT_TRUE(defaults.setObjectForKey(10, "MaxConcurrentConnections"));
  EXPECT_EQ(defaults.integerForKey("MaxConcurrentConnections"), 10);
  // A stored value of the wrong kind hides the registered one.
  ASSERT_TRUE(defaults.setObjectForKey("10", "MaxConcurrentConnections"));
  // The lookup stops at the stored "10" before its kind is considered, so the result is 0 and not
  // the registered 250.
  EXPECT_EQ(defaults.integerForKey("MaxConcurrentConnections"), 0);

  ASSERT_TRUE(defaults.setObjectForKey(PFValue(), "MaxConcurrentConnections"));  // null removes
  EXPECT_EQ(defaults.integerForKey("MaxConcurrentConnections"), 250);
  ASSERT_TRUE(defaults.setObjectForKey(false, "MXKAgendasEnabled"));
  // The merged view takes 250 from the registered defaults and false from the stored values, which
  // win where both have the key.
  EXPECT_EQ(defaults.dictionaryRepresentation(),
            PFValue::Dictionary({{"MaxConcurrentConnections", 250}, {"MXKAgendasEnabled", false}}));
  // Removing takes away the stored false alone, and the registered true shows through again.
  ASSERT_TRUE(defaults.removeObjectForKey("MXKAgendasEnabled"));
  EXPECT_TRUE(defaults.boolForKey("MXKAgendasEnabled"));

  // Registering again changes no stored value and never reaches the file.
  ASSERT_TRUE(defaults.setObjectForKey(1, "stored"));
  defaults.registerDefaults({{"stored", 2}, {"other", 3}});
  EXPECT_EQ(defaults.integerForKey("stored"), 1);
  // A new instance of the suite sees what is in the file. Registered defaults belong to the
  // instance they were given to, so "other" must be null here.
  EXPECT_EQ(PFUserDefaults(defaults.suiteName()).objectForKey("other"), PFValue());
}

TEST(PFUserDefaultsTest, RefusesValuesThatAreNoPropertyList) {
  PFUserDefaults defaults(uniqueSuite());
  // A property list has no form for a UUID, a set, a null or a custom object. The null sits inside
  // an array, so the check has to look into containers and not just at the outer value.
  for (const PFValue& bad : {PFValue(PFUUID::UUID()), PFValue::makeSet({1}), PFValue::array({PFValue()}),
                             PFValue(std::make_shared<PFObject>())}) {
    PFErrorRef error;
    EXPECT_FALSE(defaults.setObjectForKey(bad, "k", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EINVAL);
    // A refused write leaves the key as it was, here absent.
    EXPECT_TRUE(defaults.objectForKey("k").isNull());
  }
}

TEST(PFUserDefaultsTest, PersistsAsABinaryPropertyListPerDomain) {
  const std::string suite = uniqueSuite();
  {
    // The inner scope destroys the first instance before the second opens the suite, so the value
    // read below must come from disk.
    PFUserDefaults defaults(suite);
    ASSERT_TRUE(defaults.setObjectForKey("kept", "name"));
    EXPECT_EQ(defaults.path(), PFHomeDirectory() + "/Library/Preferences/" + suite + ".plist");
  }
  PFUserDefaults again(suite);
  EXPECT_EQ(again.stringForKey("name"), "kept");

  auto bytes = PFFileManager::defaultManager().contentsAtPath(again.path()).value();
  // Filled in by the parser with the format it found, which is how the test knows the file is
  // binary and not XML.
  PFPropertyListFormat format{};
  EXPECT_EQ(PFPropertyList::propertyListWithData(bytes, &format).value(), PFValue::dictionary({{"name", "kept"}}));
  EXPECT_EQ(format, PFPropertyListFormat::Binary);
  // Read and write for the owner, nothing for group or others.
  EXPECT_EQ(PFFileManager::defaultManager().attributesOfItemAtPath(again.path())->permissions, 0600u);

  // A suite name cannot leave the Preferences folder.
  PFUserDefaults hostile("../../escape");
  EXPECT_EQ(PFPathByDeletingLastPathComponent(hostile.path()), PFFileManager::defaultManager().preferencesDirectory());
}

// A suite file that cannot be read reads as empty and is kept beside itself;
// the next write makes a new file and never replaces the old bytes.
TEST(PFUserDefaultsTest, AFileThatCannotBeReadIsMovedAsideNotReplaced) {
  const auto& files = PFFileManager::defaultManager();
  // The cases are a binary list that stops just after its header, an empty file, well-formed XML
  // whose root is an array instead of a dictionary, and no bytes at all, which stands for a folder
  // at the file's path.
  const std::optional<PFData> cases[] = {PFDataFromString("bplist00\x01\x02"), PFData(),
                                         PFDataFromString("<plist><array/></plist>"), std::nullopt};
  for (const auto& bytes : cases) {
    const std::string suite = uniqueSuite();
    const std::string path = PFPathByAppendingComponent(files.preferencesDirectory(), suite + ".plist");
    // The folder has to exist first, because the bad file is put in place before any
    // PFUserDefaults is made for the suite.
    ASSERT_TRUE(files.createDirectoryAtPath(files.preferencesDirectory(), true, 0700));
    if (bytes) {
      ASSERT_TRUE(files.writeDataAtomically(*bytes, path, 0600));
    }
    else ASSERT_TRUE(files.createDirectoryAtPath(path, false));  // a folder in its place
    SCOPED_TRACE(bytes ? PFStringFromData(*bytes) : "a folder");

    PFUserDefaults defaults(suite);
    EXPECT_FALSE(defaults.stringForKey("name"));
    ASSERT_TRUE(defaults.setObjectForKey("new", "name"));
    // Read through a new instance, to show that the value reached a new file and is not just held
    // in memory.
    EXPECT_EQ(PFUserDefaults(suite).stringForKey("name"), "new");

    std::vector<std::string> kept;
    const auto names = files.contentsOfDirectoryAtPath(files.preferencesDirectory());
    ASSERT_TRUE(names);
    // The name kept for the old file has a suffix that the test does not predict, so it searches
    // by prefix; rfind with position 0 matches only at the start. Exactly one match is expected,
    // as the second instance finds a readable file and moves nothing.
    for (const auto& name : *names)
      if (name.rfind(suite + ".plist.unreadable-", 0) == 0) kept.push_back(name);
    ASSERT_EQ(kept.size(), 1u);
    const std::string keptPath = PFPathByAppendingComponent(files.preferencesDirectory(), kept[0]);
    if (bytes) {
      EXPECT_EQ(files.contentsAtPath(keptPath), bytes);
    }
    else EXPECT_TRUE(files.attributesOfItemAtPath(keptPath)->isDirectory());
  }
}

TEST(PFUserDefaultsTest, SeesChangesMadeByAnotherWriterAndTellsObservers) {
  const std::string suite = uniqueSuite();
  PFUserDefaults defaults(suite);
  int changes = 0;
  // The token holds the registration, and resetting it further down ends the calls. The observer
  // runs before setObjectForKey returns, so the count can be checked at once.
  auto token = defaults.addChangeObserver([&] { ++changes; });
  ASSERT_TRUE(defaults.setObjectForKey(1, "mine"));
  EXPECT_EQ(changes, 1);

  // Another process replaces the file.
  auto data = PFPropertyList::dataWithPropertyList(PFValue::dictionary({{"mine", 1}, {"theirs", "hello"}}),
                                                   PFPropertyListFormat::XML);
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(data.value(), defaults.path()));
  // This read picks up the replaced file, and the observer has been called by the time it returns.
  // The file is XML here, so loading must accept either format although the suite's own writes are
  // binary.
  EXPECT_EQ(defaults.stringForKey("theirs"), "hello");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(defaults.stringForKey("theirs"), "hello");
  EXPECT_EQ(changes, 2);  // no change, no call

  // Our next write keeps their key.
  ASSERT_TRUE(defaults.setObjectForKey(2, "mine"));
  EXPECT_EQ(PFUserDefaults(suite).stringForKey("theirs"), "hello");

  // A second instance of the same domain (another process, in effect).
  PFUserDefaults other(suite);
  ASSERT_TRUE(other.setObjectForKey(3, "mine"));
  EXPECT_EQ(defaults.integerForKey("mine"), 3);

  // Removing the file empties the domain.
  ASSERT_TRUE(PFFileManager::defaultManager().removeItemAtPath(defaults.path()));
  EXPECT_TRUE(defaults.objectForKey("mine").isNull());

  token.reset();
  // The reads and writes since the last check may have called the observer as well, so the count
  // is taken afresh instead of assumed.
  const int before = changes;
  ASSERT_TRUE(defaults.setObjectForKey(4, "mine"));
  EXPECT_EQ(changes, before);
}

TEST(PFUserDefaultsTest, ObserversMayReadAndThreadsMayShare) {
  PFUserDefaults defaults(uniqueSuite());
  std::int64_t seen = -1;
  // The observer reads from the object that is calling it. This would deadlock if a non-recursive
  // lock were still held during the call.
  auto token = defaults.addChangeObserver([&] { seen = defaults.integerForKey("n"); });
  ASSERT_TRUE(defaults.setObjectForKey(7, "n"));
  EXPECT_EQ(seen, 7);
  token.reset();

  std::vector<std::thread> threads;
  // Each thread writes its own key and reads its neighbour's, with thread 3 wrapping round to k0,
  // so reads and writes overlap on the same keys. The index is captured by value because the loop
  // goes on changing it.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&defaults, t] {
      for (int i = 0; i < 20; ++i) {
        // Racing writers: what is tested is that nothing breaks, not each write.
        (void)defaults.setObjectForKey(i, "k" + std::to_string(t));
        defaults.integerForKey("k" + std::to_string((t + 1) % 4));
      }
    });
  for (auto& th : threads) th.join();
  PFUserDefaults reread(defaults.suiteName());
  // All threads are joined, and each one's last write was 19. A key with less would mean that one
  // thread's save had overwritten another's with older contents.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(reread.integerForKey("k" + std::to_string(t)), 19);
}

// The installed-application catalogue: chunked fetches from a device through
// the teacher daemon, shared fetches, the file store across restarts, what
// a lookup answers, and the start-up purge of an older store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "MentorixKit/apps_sharing/MXKFetchApplicationOperation.h"
#include "MentorixKit/apps_sharing/MXKFetchUncachedApplicationsOperation.h"
#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/apps_sharing/MXKStreamingApplicationIngestor.h"
#include "MentorixKit/apps_sharing/tests/MXKApplicationTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"
#include "platform/lessonarykit/configuration/LSKFileBasedKeyedDataStore.h"

using namespace mxk_apps_test;

namespace {

// What a fetch streams, in order.
class RecordingStreamHandler : public MXKApplicationStreamHandler {
 public:
  // Each call leaves one event with the identifiers joined by commas, so the event list shows
  // where one chunk ends and the next begins, while received gathers the same records in one flat
  // list. Two records give "received a,b".
  void receiveApplications(const std::vector<MXKApplicationRef>& applications) override {
    std::string names;
    for (const auto& application : applications) names += (names.empty() ? "" : ",") + application->bundleIdentifier();
    events.push_back("received " + names);
    received.insert(received.end(), applications.begin(), applications.end());
  }
  // An event and an error are added together, so the errors stand in the same order as the
  // "failed" events.
  void failedToReceiveApplicationWithDescriptorError(const MXKApplicationDescriptorRef& descriptor,
                                                     const PFErrorRef& error) override {
    events.push_back("failed " + descriptor->bundleIdentifier());
    errors.push_back(error);
  }
  std::vector<std::string> events;
  std::vector<MXKApplicationRef> received;
  std::vector<PFErrorRef> errors;
};

// A count of 3 gives org.example.app101 to org.example.app103. Starting above 100 keeps three
// digits in each number, so for the counts used here the order as text is also the order as
// numbers.
std::vector<std::string> cacheTestIdentifiers(int count) {
  std::vector<std::string> identifiers;
  for (int i = 1; i <= count; ++i) identifiers.push_back("org.example.app" + std::to_string(100 + i));
  return identifiers;
}

// Sets or clears the file system's immutable flag, which stops even root
// from removing the file.
bool cacheTestSetImmutable(const std::string& path, bool immutable) {
  // The flags belong to the file and are reached through an open descriptor; reading rights are
  // enough to open it, and the right to change the flag is checked by the ioctl itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first so that setting or clearing the one bit leaves the others as
  // they were. A file system without such flags fails here, and a process without the needed
  // privilege fails at the second ioctl; both give false, which the caller takes as a cue to use
  // folder permissions instead.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  // False means that the flag was not changed. The descriptor is already closed on this path,
  // whichever ioctl failed.
  return done;
}

class InstalledApplicationCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setUpLibrary();
    // The device gets seventeen apps at version 1.0. The prefix "org.example.app" has 15
    // characters, so substr(15) leaves the number and org.example.app101 is named "App 101", the
    // name the restart test looks for.
    for (const auto& identifier : cacheTestIdentifiers(17))
      device.apps.push_back({identifier, "App " + identifier.substr(15), "1.0"});
    // The key must match the device name that sourceWithVersion puts into its sources, since that
    // is how a request finds its way to this device.
    daemon.devices["device-1"] = device.performer;
    cache = makeCache();
  }
  std::string storeFolder() const { return home.path() + "/InstalledApplications"; }
  // Each call makes a new cache and a new store object over the same folder. A second call
  // therefore plays the part of a restart: what the new cache knows, it has to read from the
  // files.
  MXKInstalledApplicationCacheRef makeCache() {
    return std::make_shared<MXKInstalledApplicationCache>(std::make_shared<LSKFileBasedKeyedDataStore>(storeFolder()));
  }
  // States the version the device offers for each identifier, whether or not the device will
  // deliver a record for it. That lets a test name an app that is listed but cannot be described.
  MXKApplicationSourceRef sourceWithVersion(const std::string& version, std::vector<std::string> identifiers) {
    MXKApplicationVersionsByBundleIdentifier versions;
    for (const auto& identifier : identifiers)
      versions[identifier] = MXKApplicationVersion::applicationVersionForShortBundleVersion(version);
    return std::make_shared<MXKApplicationSource>("device-1", PFLocale("en_US"), std::move(versions));
  }
  // Platform 1 is used throughout, which is why store keys and log texts in these tests begin with
  // "1-".
  static std::vector<MXKApplicationDescriptorRef> descriptorsOf(const std::vector<std::string>& identifiers) {
    std::vector<MXKApplicationDescriptorRef> descriptors;
    for (const auto& identifier : identifiers)
      descriptors.push_back(MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(identifier, 1));
    return descriptors;
  }
  // The call count is kept apart from the result, so that a completion that runs twice or not at
  // all can be told from one that brings an empty list.
  struct Answer {
    int calls = 0;
    std::vector<MXKApplicationRef> applications;
    PFErrorRef error;
  };
  // The completion holds a reference to the answer, so the answer must live until the completion
  // has run. The tests keep theirs on the stack and wait for calls to reach 1 before they end.
  MXKInstalledApplicationCache::Completion recordInto(Answer& answer) {
    return [&answer](const std::vector<MXKApplicationRef>& applications, const PFErrorRef& error) {
      ++answer.calls;
      answer.applications = applications;
      answer.error = error;
    };
  }
  // The same identifiers go into the descriptors and into the source, so the device offers a
  // version for exactly the apps that are asked for.
  void fetch(const std::vector<std::string>& identifiers, Answer& answer, const char* version = "1.0") {
    cache->fetchAppsWithDescriptors(descriptorsOf(identifiers), daemon.proxy, sourceWithVersion(version, identifiers),
                                    recordInto(answer));
  }

  PFTestHome home;
  PFScopedLocale locale{"en_US"};
  StandInTeacherDaemon daemon;
  ScriptedAppDevice device;
  MXKInstalledApplicationCacheRef cache;
};

}  // namespace

// Eighteen identifiers with a limit of 8 must go out as 8, 8 and 2. The device leaves two of them
// undescribed, so sixteen records and two failures are due.
TEST_F(InstalledApplicationCacheTest, AppsComeInChunksOfEightOneChunkAtATime) {
  // With this set, the device parks each request in held until releaseOne is called, which lets
  // the test look at the state between two chunks.
  device.holdsAnswers = true;
  auto identifiers = cacheTestIdentifiers(17);
  identifiers.push_back("org.example.notinstalled");  // the device lists it but cannot describe it
  // This app is fifth in the list and the one that is not installed is eighteenth, so one failure
  // falls in the first chunk and the other in the last.
  device.withheld = {"org.example.app105"};
  auto handler = std::make_shared<RecordingStreamHandler>();
  auto queue = std::make_shared<KXTSerialOperationQueue>();
  auto operation = std::make_shared<MXKFetchUncachedApplicationsOperation>(
      daemon.proxy, sourceWithVersion("1.0", identifiers), identifiers, 1, handler, 8, queue);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);

  std::vector<std::size_t> sizes;
  for (int chunk = 0; chunk < 3; ++chunk) {
    // An ASSERT is used because releasing an answer makes no sense when none is held.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return device.held.size() == 1; }));
    // Letting the main loop run dry gives a chunk sent too early the time to arrive, so the count
    // on the next line would show it.
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
    EXPECT_EQ(device.held.size(), 1u);  // the next chunk waits for this one
    // The newest request belongs to the current chunk, because the following one has not been sent
    // before releaseOne.
    sizes.push_back(device.requests.back().size());
    device.releaseOne();
  }
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_EQ(sizes, (std::vector<std::size_t>{8, 8, 2}));
  EXPECT_EQ(device.requests.front().front(), "org.example.app101");  // in the order given
  // The highest number of requests under way at once over the whole fetch. It covers the moments
  // between the checks in the loop as well.
  EXPECT_EQ(daemon.maximumInFlight, 1);
  // Two apps failed, yet the operation itself ends without an error: failures of single apps reach
  // the handler and do not fail the fetch.
  EXPECT_EQ(operation->error(), nullptr);
  EXPECT_EQ(handler->received.size(), 16u);
  // Per chunk the failures come first, each with code 109 naming the app.
  EXPECT_EQ(handler->events[0], "failed org.example.app105");
  // rfind with position 0 matches at the very start or not at all, so a result of 0 means that the
  // event begins with "received ".
  EXPECT_EQ(handler->events[1].rfind("received ", 0), 0u);
  ASSERT_EQ(handler->errors.size(), 2u);
  for (const auto& error : handler->errors) {
    EXPECT_EQ(error->domain(), MXKErrorDomain);
    EXPECT_EQ(error->code(), MXKErrorCodeNoDataForItem);
  }
  // The second error comes from the third chunk, so it has to name the identifier that was added
  // last.
  EXPECT_EQ(PFValue(handler->errors[1]->userInfo())[MXKIdentifierErrorKey], PFValue("org.example.notinstalled"));
  // Records carry the device's locale and sized icons; the handler is let go.
  EXPECT_EQ(handler->received.front()->locale()->identifier(), "en_US");
  // At scale 1 the width in points equals the width in pixels, so this checks the icon's real
  // size.
  EXPECT_EQ(MXKCGImageUtilities::pointSizeOfCGImage(handler->received.front()->icon(), 1).width, 78);
  EXPECT_EQ(operation->applicationHandler(), nullptr);
}

// Covers the ways a fetch can go other than a full answer: a record too many, a device error, an
// empty list and a cancel before the start.
TEST_F(InstalledApplicationCacheTest, AFailedChunkFailsEachOfItsAppsAndUnaskedRecordsAreDropped) {
  auto unasked = std::make_shared<LSKApplication>();
  unasked->setBundleIdentifier("org.example.unasked");
  unasked->setName("Sneaky");
  // The device adds this record to its answer without being asked. The exact event list after the
  // first run, with app101 alone, shows that it was filtered out before the handler.
  device.extraRecords["org.example.unasked"] = unasked;
  auto handler = std::make_shared<RecordingStreamHandler>();
  // Waits until the operation has finished, so the events are complete when it returns, and hands
  // the operation back for a look at its error.
  auto run = [&](std::vector<std::string> identifiers) {
    auto operation = std::make_shared<MXKFetchUncachedApplicationsOperation>(
        daemon.proxy, sourceWithVersion("1.0", identifiers), identifiers, 1, handler, 8,
        std::make_shared<KXTSerialOperationQueue>());
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    return operation;
  };
  run({"org.example.app101"});
  EXPECT_EQ(handler->events, (std::vector<std::string>{"received org.example.app101"}));

  handler->events.clear();
  // The failure stays set for the rest of the test. The later runs are not touched by it, since
  // they are expected to send no request.
  device.failure = LSKErrorWithCodeAndUserInfo(LSKErrorDeclinedByDevice);
  auto failed = run(cacheTestIdentifiers(3));
  EXPECT_EQ(failed->error(), nullptr);  // only a cancelled fetch ends with an error
  EXPECT_EQ(handler->events, (std::vector<std::string>{"failed org.example.app101", "failed org.example.app102",
                                                       "failed org.example.app103"}));
  // The device's own error is passed on for each app. An answer that merely lacks a record gives
  // MXKErrorCodeNoDataForItem instead.
  EXPECT_EQ(handler->errors.back()->code(), LSKErrorDeclinedByDevice);

  handler->events.clear();
  // The count is remembered to show that neither the empty list nor the cancelled fetch reaches
  // the device.
  const auto before = device.requests.size();
  auto empty = run({});
  EXPECT_EQ(empty->error(), nullptr);
  EXPECT_TRUE(handler->events.empty());
  EXPECT_EQ(device.requests.size(), before);

  auto cancelled = std::make_shared<MXKFetchUncachedApplicationsOperation>(
      daemon.proxy, sourceWithVersion("1.0", {"a"}), std::vector<std::string>{"a"}, 1, handler, 8,
      std::make_shared<KXTSerialOperationQueue>());
  // Cancelled before it is queued. The operation must still come to an end, or whoever waits for
  // it would wait forever.
  cancelled->cancel();
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(cancelled);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return cancelled->isFinished(); }));
  EXPECT_EQ(cancelled->error()->code(), KXTErrorCancelled);
  EXPECT_EQ(device.requests.size(), before);
}

// The first fetch is kept open while two more callers ask for parts of it, so all three must be
// served by one answer. Later steps reuse what that answer left in the cache.
TEST_F(InstalledApplicationCacheTest, TwoCallersShareOneFetch) {
  device.holdsAnswers = true;
  device.withheld = {"org.example.app103"};
  Answer first, second, third;
  fetch({"org.example.app101", "org.example.app102", "org.example.app103"}, first);
  // Already true when fetch returns, before the main loop has turned. This is what lets the next
  // two calls join and not send requests of their own.
  EXPECT_TRUE(cache->isFetchingDescriptor(descriptorsOf({"org.example.app101"}).front()));
  fetch({"org.example.app101"}, second);
  fetch({"org.example.app103"}, third);  // joins too, and the device will not describe it
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return device.held.size() == 1; }));
  device.releaseOne();
  // All three completions are due from the single released answer, each exactly once.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return first.calls == 1 && second.calls == 1 && third.calls == 1; }));
  EXPECT_EQ(device.requests.size(), 1u);  // one request for all three callers
  // A partial result counts as success: two of three records came, so the first caller gets those
  // two and no error. The third caller, with nothing to show for its one app, gets an error.
  EXPECT_EQ(first.applications.size(), 2u);
  EXPECT_EQ(first.error, nullptr);
  ASSERT_EQ(second.applications.size(), 1u);
  EXPECT_EQ(second.applications.front()->bundleIdentifier(), "org.example.app101");
  // A joined caller whose app did not come is still answered.
  EXPECT_TRUE(third.applications.empty());
  ASSERT_NE(third.error, nullptr);
  EXPECT_EQ(third.error->code(), MXKErrorCodeNoDataForItem);
  // The mark for a running fetch has to go once the answer is in; the later part of this test asks
  // for app103 again and needs a new request.
  EXPECT_FALSE(cache->isFetchingDescriptor(descriptorsOf({"org.example.app101"}).front()));

  // Held as good as the device offers: answered at once, nothing sent.
  Answer cached;
  fetch({"org.example.app101", "org.example.app102"}, cached);
  // No loop turn lies between the fetch and this check, so the completion runs inside the call.
  // Code that calls fetchAppsWithDescriptors must be ready for that.
  EXPECT_EQ(cached.calls, 1);
  EXPECT_EQ(cached.applications.size(), 2u);
  // Run until idle before counting, so that a request sent late would be seen too.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(device.requests.size(), 1u);

  // A per-descriptor operation for an app the device does not describe
  // ends with LessonaryKit's code 12 naming the descriptor.
  device.holdsAnswers = false;
  // app103 is still withheld, so the device answers without a record for it.
  auto single = std::make_shared<MXKFetchApplicationOperation>(descriptorsOf({"org.example.app103"}).front(), daemon.proxy,
                                                               sourceWithVersion("1.0", {"org.example.app103"}), cache);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(single);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return single->isFinished(); }));
  ASSERT_NE(single->error(), nullptr);
  EXPECT_EQ(single->error()->code(), LSKErrorMissingItem);
  // The item name is the platform number, a hyphen and the bundle identifier.
  EXPECT_EQ(PFValue(single->error()->userInfo())[kLSKItemNameErrorKey], PFValue("1-org.example.app103"));

  // The capture is set up before the operation is queued, so the message for the missing app falls
  // within it.
  PFLogCapture log;
  // The app that cannot be described stands in the middle, which shows that the result keeps the
  // order asked for and closes the gap: 104 and 106 end up at positions 0 and 1.
  auto list = std::make_shared<MXKFetchApplicationsOperation>(
      descriptorsOf({"org.example.app104", "org.example.app103", "org.example.app106"}), daemon.proxy,
      sourceWithVersion("1.0", {"org.example.app104", "org.example.app103", "org.example.app106"}), cache);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(list);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return list->isFinished(); }));
  // Unlike the operation for one descriptor, the list does not fail over a missing app; it logs
  // the app and carries on.
  EXPECT_EQ(list->error(), nullptr);
  auto records = MXKFetchApplicationsOperation::applicationsOfResultObject(list->resultObject());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->bundleIdentifier(), "org.example.app104");
  EXPECT_EQ(records[1]->bundleIdentifier(), "org.example.app106");
  EXPECT_TRUE(log.contains("Failed to fetch 1-org.example.app103 from device: device-1"));
}

// Follows records through the file store into new caches, then offers a lower and an equal version
// to show which one may replace a held record.
TEST_F(InstalledApplicationCacheTest, RecordsOutliveARestartAndBetterOnesReplaceThem) {
  Answer answer;
  fetch({"org.example.app101", "org.example.app102"}, answer, "1.0");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return answer.calls == 1; }));
  ASSERT_EQ(answer.applications.size(), 2u);

  // The first cache is still alive here, but the new one is given nothing except the folder, so
  // both records must have been written by the time the completion ran.
  auto restarted = makeCache();
  EXPECT_EQ(restarted->appDescriptors().size(), 2u);
  auto all = restarted->allApplications();
  ASSERT_EQ(all.size(), 2u);
  auto loaded = restarted->applicationWithDescriptor(descriptorsOf({"org.example.app101"}).front());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->name(), "App 101");
  // The icon has to come back from the file together with the name.
  EXPECT_NE(loaded->icon(), nullptr);

  // An incoming record below the one held stays out; an equal one replaces it.
  MXKStreamingApplicationIngestor ingestor(restarted);
  // Version 0.9 is below the stored 1.0. The different name shows which of the two records is held
  // afterwards.
  auto lower = MXKApplication::initWithIconDataBadgeIconData("org.example.app101", "Old name", "0.9", iconPNG(),
                                                             std::nullopt, 1, PFLocale("en_US"));
  ingestor.receiveApplications({lower});
  EXPECT_EQ(restarted->applicationWithDescriptor(lower->descriptor())->name(), "App 101");
  // The version is equal and the name alone has changed. Without replacement at equal versions,
  // such a change would not reach the cache.
  auto same = MXKApplication::initWithIconDataBadgeIconData("org.example.app101", "New name", "1.0", iconPNG(),
                                                            std::nullopt, 1, PFLocale("en_US"));
  ingestor.receiveApplications({same});
  EXPECT_EQ(restarted->applicationWithDescriptor(same->descriptor())->name(), "New name");
  // Another new cache sees the new name, so the replacement reached the files and not just the
  // memory of the cache that took it in.
  EXPECT_EQ(makeCache()->applicationWithDescriptor(same->descriptor())->name(), "New name");
}

TEST_F(InstalledApplicationCacheTest, LookupsPseudoRecordsPlaceholdersAndNames) {
  // This descriptor hides the fixture's home folder of the same name for the rest of the test.
  auto home = MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform("com.vorel.homedeck", 1);
  // The cache is still empty, so the record is built in. It belongs to platform 1 alone: the same
  // identifier on platform 2 finds nothing.
  EXPECT_EQ(cache->applicationWithDescriptor(home), MXKApplication::homeDeckApplication());
  EXPECT_EQ(cache->applicationWithDescriptor(MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform("com.vorel.homedeck", 2)),
            nullptr);
  auto missing = MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform("org.example.missing", 2);
  auto placeholder = cache->applicationWithDescriptorReturnPlaceholderOnCacheMiss(missing, true);
  ASSERT_NE(placeholder, nullptr);
  // With no record to take a name from, the placeholder shows the bundle identifier.
  EXPECT_EQ(placeholder->name(), "org.example.missing");
  EXPECT_EQ(placeholder->platform(), 2u);
  auto again = cache->applicationWithDescriptorReturnPlaceholderOnCacheMiss(missing, true);
  // Two lookups give two objects with equal content, so callers have to compare placeholders with
  // isEqual and not by pointer.
  EXPECT_NE(again, placeholder);
  EXPECT_TRUE(again->isEqual(*placeholder));
  EXPECT_FALSE(cache->containsApplicationWithDescriptor(missing));  // stored nowhere

  // Two apps, each held for platforms 1 and 2: one goes by a different name on each platform, the
  // other by the same name on both.
  cache->ingestApps({MXKApplication::initWithIconDataBadgeIconData("org.example.notes", "Notes", "1", iconPNG(),
                                                                   std::nullopt, 1, std::nullopt),
                     MXKApplication::initWithIconDataBadgeIconData("org.example.notes", "Notizen", "1", iconPNG(),
                                                                   std::nullopt, 2, std::nullopt),
                     MXKApplication::initWithIconDataBadgeIconData("org.example.same", "Same", "1", iconPNG(),
                                                                   std::nullopt, 1, std::nullopt),
                     MXKApplication::initWithIconDataBadgeIconData("org.example.same", "Same", "1", iconPNG(),
                                                                   std::nullopt, 2, std::nullopt)});
  // The platforms form a bit mask. 3 is 1 plus 2 and joins both names with a slash, 2 picks the
  // second name alone, and 4 matches no held record and gives no name.
  EXPECT_EQ(cache->nameOfApplicationWithBundleIdentifierPlatforms("org.example.notes", 3), "Notes/Notizen");
  EXPECT_EQ(cache->nameOfApplicationWithBundleIdentifierPlatforms("org.example.notes", 2), "Notizen");
  // Both platforms match here as well, but equal names are given once and not as "Same/Same".
  EXPECT_EQ(cache->nameOfApplicationWithBundleIdentifierPlatforms("org.example.same", 3), "Same");
  EXPECT_FALSE(cache->nameOfApplicationWithBundleIdentifierPlatforms("org.example.notes", 4).has_value());
  auto found = cache->applicationsWithDescriptorsInsertPlaceholderOnCacheMiss(
      {MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform("org.example.notes", 1), missing}, false);
  // Two descriptors went in and one record comes out: with false, a miss is left out and the
  // result may be shorter than the request.
  EXPECT_EQ(found.size(), 1u);
}

// A record without an icon may enter the store, but the first read of it from the files must
// remove it from memory, from the files and from the descriptor set.
TEST_F(InstalledApplicationCacheTest, AStoredRecordWithoutIconIsDroppedOnItsFirstRead) {
  auto iconless = MXKApplication::initWithShortVersionString("org.example.iconless", "Plain", "1", nullptr, 1, std::nullopt);
  cache->ingestApps({iconless});
  auto fresh = makeCache();
  // The descriptor is still listed because its record has not been read yet.
  EXPECT_EQ(fresh->appDescriptors().size(), 1u);
  EXPECT_EQ(fresh->applicationWithDescriptor(iconless->descriptor()), nullptr);
  LSKFileBasedKeyedDataStore store(storeFolder());
  // A separate store on the same folder looks at the files directly, so the cache's own view
  // cannot hide a leftover.
  EXPECT_FALSE(store.dataForKey("1-org.example.iconless").has_value());
  EXPECT_TRUE(fresh->allApplications().empty());
  EXPECT_TRUE(fresh->appDescriptors().empty());
  // One more new cache finds no descriptor either, so the shortened set was written back and the
  // dropped app does not return at the next start.
  EXPECT_TRUE(makeCache()->appDescriptors().empty());
}

// Bundle identifiers come from devices, and records are kept in files. Identifiers that look like
// paths must each end up as a plain file directly in the store folder.
TEST_F(InstalledApplicationCacheTest, DeviceSuppliedIdentifiersNeverNameAPath) {
  // The list covers steps to the parent, an absolute path, a separator in the middle, a leading
  // dot and the bare parent name.
  const std::vector<std::string> hostile = {"../x", "../../escaped", "/tmp/absolute", "a/b", ".hidden", ".."};
  std::vector<MXKApplicationRef> records;
  for (const auto& identifier : hostile)
    records.push_back(MXKApplication::initWithIconDataBadgeIconData(identifier, "Hostile", "1", iconPNG(), std::nullopt,
                                                                    1, std::nullopt));
  cache->ingestApps(records);
  const std::filesystem::path folder = storeFolder();
  std::size_t files = 0;
  // The walk goes into subfolders. An identifier that had created one would show up as an entry
  // that is not a regular file.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    EXPECT_EQ(entry.path().parent_path(), folder);
    ++files;
  }
  // Six identifiers and the descriptor set make seven files. Fewer would mean that two identifiers
  // had landed on the same file name.
  EXPECT_EQ(files, hostile.size() + 1);  // one per record and the descriptor set
  // These are the places where "../x" and "../../escaped" would end up if they were joined to the
  // folder as they stand.
  EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "x"));
  EXPECT_FALSE(std::filesystem::exists(folder.parent_path().parent_path() / "escaped"));
  // Reading back through a new cache shows that each record is found again under its unchanged
  // identifier.
  auto restarted = makeCache();
  for (const auto& identifier : hostile) {
    auto found = restarted->applicationWithDescriptor(MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(identifier, 1));
    ASSERT_NE(found, nullptr) << identifier;
    EXPECT_EQ(found->bundleIdentifier(), identifier);
  }
}

// The purge is decided by the schema version in the user defaults. The first half tries versions
// on both sides of 6, the second half makes the deletion fail and then lets it succeed.
TEST_F(InstalledApplicationCacheTest, AnOlderStoreIsPurgedOnceThePurgeSucceeds) {
  auto defaults = MXK::P()->userDefaults();
  // purgeCacheIfNeeded takes no path, so the files are planted in the folder that the library
  // itself names.
  const auto folder = mxk_installedApplicationsCacheURL()->path();
  // The folder is created each time because a purge removes it whole. The three bytes need not
  // form a record, as the test looks at whether the folder exists.
  auto plant = [&] {
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(LSKFileBasedKeyedDataStore(folder).setDataForKey(PFData(std::vector<std::uint8_t>{1, 2, 3}), "old"));
  };
  // Set once before the loop. The first case has to remove it, and the later cases check that it
  // stays away.
  defaults->setObjectForKey(PFValue("en_GB"), MXKApplicationCacheStoredLocaleKey);
  struct Case {
    PFValue stored;
    bool purges;
  };
  // No version at all counts as old, and so does 5. 6 is the first version that is kept, and 7 is
  // kept too, so a newer store is not thrown away.
  for (const Case& c : {Case{PFValue(), true}, Case{PFValue(5), true}, Case{PFValue(6), false}, Case{PFValue(7), false}}) {
    SCOPED_TRACE(c.stored.description());
    plant();
    defaults->setObjectForKey(c.stored, MXKApplicationCacheSchemaVersionKey);
    PFLogCapture log;
    MXKInstalledApplicationCache::purgeCacheIfNeeded();
    EXPECT_EQ(std::filesystem::exists(folder), !c.purges);
    EXPECT_EQ(log.contains("Purging app cache because the schema version"), c.purges);
    // After a purge the version must have risen to at least 6, or the next start would purge
    // again. value_or(0) makes a missing number fail the check.
    EXPECT_GE(defaults->objectForKey(MXKApplicationCacheSchemaVersionKey).integerValue().value_or(0), 6);
    EXPECT_TRUE(defaults->objectForKey(MXKApplicationCacheStoredLocaleKey).isNull());
  }

  // A purge that fails leaves the old version, so the next start tries again.
  plant();
  // The loop has left a version of 6 or more, so it is set back to 5 to make a purge due again.
  defaults->setObjectForKey(PFValue(5), MXKApplicationCacheSchemaVersionKey);
  const auto pinned = folder + "/pinned";
  // The temporary stream is closed at the end of this statement, so the content is written before
  // the file is made immutable.
  std::ofstream(pinned) << "x";
  // A file that cannot be removed: immutable (even for root) or, failing
  // that, in a folder without write permission.
  const bool immutable = cacheTestSetImmutable(pinned, true);
  // Root passes permission checks on folders, so without the flag there is no way left to make the
  // deletion fail. The skip also returns from the test here.
  if (!immutable && ::geteuid() == 0) GTEST_SKIP() << "no immutable flag here, and root removes anything else";
  if (!immutable) {
    // Removing a file takes write permission on its folder, not on the file, so mode 0500 on the
    // folder is enough.
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
  }
  {
    PFLogCapture log;
    MXKInstalledApplicationCache::purgeCacheIfNeeded();
    EXPECT_TRUE(log.contains("Failed to purge installed application cache"));
  }
  // The block is lifted before the second attempt and before the test home is cleared away. The
  // check above is an EXPECT, which does not end the test, so this line is reached even when it
  // fails.
  if (immutable) cacheTestSetImmutable(pinned, false);
  else ::chmod(folder.c_str(), 0700);
  EXPECT_TRUE(std::filesystem::exists(folder));
  // Storing 6 here would hide the failure: the next start would take the old files for current
  // ones.
  EXPECT_EQ(defaults->objectForKey(MXKApplicationCacheSchemaVersionKey), PFValue(5));
  // The same call with nothing in its way now completes, and the version moves from 5 to 6.
  MXKInstalledApplicationCache::purgeCacheIfNeeded();
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(defaults->objectForKey(MXKApplicationCacheSchemaVersionKey), PFValue(6));
}

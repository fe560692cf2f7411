// The inbox: shares from devices of the class become stored items (web links
// at once, files once downloaded), the delegate hears only of what was
// stored, trash copies are found again after a restart and garbage goes at
// start.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>

#include "MentorixKit/apps_sharing/MXKSharedLinkManager.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkManagerDelegate.h"
#include "MentorixKit/apps_sharing/tests/MXKSharedLinkManagerTestSupport.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/resources/LSKResource.h"
#include "platform/lessonarykit/values/LSKStudentShareUserInfoKeys.h"

namespace {

class SharedLinkManagerTest : public MXKSharedLinkManagerTest {};

// A web link needs no download, so the report and the stored item are checked straight after the
// call, without running the main loop or finishing anything.
TEST_F(SharedLinkManagerTest, AWebLinkFromADeviceOfTheClassIsStoredAndReportedOnce) {
  manager->deviceDidShareLink("dev-sam", webShare("https://example.org/essay-help"));
  ASSERT_EQ(delegate->added.size(), 1u);
  ASSERT_EQ(delegate->added[0].size(), 1u);
  auto stored = manager->allLinks();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->studentIdentifier(), "sam");
  EXPECT_TRUE(stored[0]->courseIdentifier()->isEqual(*course));
  EXPECT_EQ(stored[0]->URL()->absoluteString(), "https://example.org/essay-help");
  EXPECT_FALSE(stored[0]->isRead());

  // A device without a student here, or any share while no class runs, is dropped.
  manager->deviceDidShareLink("dev-stranger", webShare("https://example.org/x"));
  manager->setActiveCourseIdentifier(nullptr);
  manager->deviceDidShareLink("dev-sam", webShare("https://example.org/y"));
  EXPECT_EQ(manager->allLinks().size(), 1u);
  EXPECT_EQ(delegate->added.size(), 1u);
}

TEST_F(SharedLinkManagerTest, TheShareNotificationOfADeviceReachesTheInbox) {
  auto device = std::make_shared<LSKDevice>("dev-ali");
  // The device is the sender of the notification and the share is its user info; the student comes
  // from the device's identifier through the mapping. The test has to run the main loop before it
  // looks, since the share need not have arrived when the post returns.
  PFNotificationCenter::defaultCenter().postNotificationName(LSKStudentDidShareURLNotificationName, device,
                                                             webShare("https://example.org/ali"));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !delegate->added.empty(); }));
  EXPECT_EQ(manager->allLinks().at(0)->studentIdentifier(), "ali");
}

TEST_F(SharedLinkManagerTest, EachSharedFileIsDownloadedAndStoredAsItsOwnItemInTheOrderDownloadsFinish) {
  manager->deviceDidShareLink("dev-sam", fileShare({"Essay.pages", "Notes.txt", "Drawing.png"}));
  ASSERT_EQ(downloads.size(), 3u);
  EXPECT_EQ(downloads[0].download.deviceIdentifier, "dev-sam");
  EXPECT_EQ(downloads[0].download.studentIdentifier, "sam");
  // The files finish as 2, 0, 1 so that the order of reports can be told from the order of
  // sharing: "Drawing" must be reported first although it was named last.
  finishDownload(2, {downloadedFile("Drawing.png")});
  finishDownload(0, {downloadedFile("Essay.pages"), downloadedFile("Other.pages")});  // only the first is taken
  failDownload(1, LSKErrorWithCodeAndUserInfo(LSKErrorItemNotFound));  // nothing stored
  ASSERT_EQ(delegate->added.size(), 2u);
  // The title is the file name without its ending, a dash and the student's name: "Drawing.png"
  // from Sam becomes "Drawing — Sam".
  EXPECT_EQ(delegate->added[0][0]->displayName(), "Drawing \u2014 Sam");
  EXPECT_EQ(delegate->added[1][0]->displayName(), "Essay \u2014 Sam");
  EXPECT_NE(delegate->added[0][0]->identifier(), delegate->added[1][0]->identifier());
  EXPECT_EQ(manager->allLinks().size(), 2u);

  // A download that brought no file leaves nothing behind.
  manager->deviceDidShareLink("dev-sam", fileShare({"Empty.txt"}));
  // Index 3, because the three earlier downloads stay in the list. An empty list of files is a
  // success without a result, a different path from the failure of "Notes.txt" above.
  finishDownload(3, std::vector<PFURL>{});
  EXPECT_EQ(manager->allLinks().size(), 2u);
}

TEST_F(SharedLinkManagerTest, AnItemTheStoreRefusesIsNeitherReportedNorLeftOnDisk) {
  failingStore->failWrites = true;
  // This inbox has no trash store. It shares the fixture's delegate and `downloads`, so the
  // helpers work on it as they do on `manager`.
  auto refusing = MXKSharedLinkManager::make(failingStore, nullptr);
  refusing->setDelegate(delegate);
  refusing->setActiveCourseIdentifier(course);
  refusing->setDeviceToStudentMapping(mapping);
  refusing->setDownloader(recordingDownloader());
  refusing->deviceDidShareLink("dev-sam", fileShare({"Essay.pages"}));
  finishDownload(0, {downloadedFile("Essay.pages")});
  // The preview image gives the web link data of its own, so this path too could leave something
  // on disk when the manifest write fails.
  refusing->deviceDidShareLink("dev-sam", webShare("https://example.org/a", true));
  EXPECT_TRUE(delegate->added.empty());
  // The manifest store is in memory here, but resources go to the real folder. The count shows
  // that the files brought in for an item are taken away again once its record is refused.
  EXPECT_EQ(resourceFolders(), 0u);
}

TEST_F(SharedLinkManagerTest, UpsertTellsAdditionsFromUpdatesAndTheReadUpdateTakesOnlyTheFlag) {
  auto known = webLink("https://example.org/known");
  manager->upsertLinks({known});
  auto fresh = webLink("https://example.org/fresh");
  // The copy keeps the identifier, which is what makes the next upsert an update. The link in
  // `known` still has its old title, and the assertions below rely on that.
  auto changed = known->copy();
  changed->setDisplayName(std::string("Renamed"));
  // One call with a known and a new link gives two reports, one to each list. With the first
  // upsert that makes two entries in `added` and one in `updated`.
  manager->upsertLinks({changed, fresh});
  ASSERT_EQ(delegate->added.size(), 2u);
  EXPECT_TRUE(delegate->added[1][0]->isEqual(*fresh));
  ASSERT_EQ(delegate->updated.size(), 1u);
  // Compares the renamed item with the link as it was before, so isEqual() must hold in spite of
  // the different titles.
  EXPECT_TRUE(delegate->updated[0][0]->isEqual(*known));
  manager->upsertLinks({});
  EXPECT_EQ(delegate->updated.size(), 1u);

  // A client's update: the read flag of what the inbox holds, nothing else.
  auto sent = known->copy();
  // `sent` comes from `known`, so it carries the old title "A page" besides the changed URL and
  // student. The stored item must still be called "Renamed" afterwards, which shows that the title
  // is not taken over either.
  sent->setRead(true);
  sent->setURL(PFURL::fileURLWithPath("/etc/passwd"));
  sent->setStudentIdentifier(std::string("ali"));
  auto unknown = webLink("https://example.org/never-shared");
  manager->updateReadStateOfLinks({sent, unknown});
  auto stored = manager->linkWithIdentifier(*known->identifier());
  EXPECT_TRUE(stored->isRead());
  EXPECT_EQ(stored->URL()->absoluteString(), "https://example.org/known");
  EXPECT_EQ(stored->studentIdentifier(), "sam");
  EXPECT_EQ(stored->displayName(), "Renamed");
  EXPECT_FALSE(manager->linkWithIdentifier(*unknown->identifier()));
  // One more report for the item that was held. The unknown link is neither added nor reported.
  EXPECT_EQ(delegate->updated.size(), 2u);
}

TEST_F(SharedLinkManagerTest, DeletingReportsOnlyTheItemsThatExisted) {
  auto link = storedFileLink("Essay.pages");
  // With no match at all the delegate is not called, not even with an empty list. With one match
  // out of two, below, the report holds that one item.
  manager->deleteLinksWithIdentifiers({PFUUID::UUID()});
  EXPECT_TRUE(delegate->deleted.empty());
  manager->deleteLinksWithIdentifiers({PFUUID::UUID(), *link->identifier()});
  ASSERT_EQ(delegate->deleted.size(), 1u);
  ASSERT_EQ(delegate->deleted[0].size(), 1u);
  EXPECT_TRUE(manager->allLinks().empty());
  // `link` is the test's own reference, so the path of its folder can still be asked after the
  // item has left the inbox.
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(link->resourceDirectoryURL()->path()));
}

TEST_F(SharedLinkManagerTest, TrashAndUntrashWorkOnTheCopyAlsoAfterARestart) {
  auto link = storedFileLink("Essay.pdf");
  const std::string trash = MXKSharedLink::trash()->path();
  auto& files = PFFileManager::defaultManager();

  manager->trashLinksWithIdentifiers({*link->identifier()});
  EXPECT_TRUE(files.fileExistsAtPath(trash + "/Essay \u2014 Sam.pdf"));
  manager->untrashLinksWithIdentifiers({*link->identifier()});
  EXPECT_FALSE(files.fileExistsAtPath(trash + "/Essay \u2014 Sam.pdf"));
  // Trashing puts a copy in the trash, and untrashing removes that copy. Neither changes the
  // number of items or counts as a deletion.
  EXPECT_EQ(manager->allLinks().size(), 1u);  // the item itself is untouched
  EXPECT_TRUE(delegate->deleted.empty());

  // Twice: the second copy is the one remembered, and it survives a restart.
  manager->trashLinksWithIdentifiers({*link->identifier()});
  // The first copy still holds the plain name, so the second gets "-1" before the ending. The
  // inbox keeps one copy per item in mind, and this call replaces the first with the second.
  manager->trashLinksWithIdentifiers({*link->identifier()});
  EXPECT_TRUE(files.fileExistsAtPath(trash + "/Essay \u2014 Sam-1.pdf"));
  restart();
  EXPECT_TRUE(manager->hasTrashedCopyOfLinkWithIdentifier(*link->identifier()));
  // The "-1" copy goes and the first one stays, since nothing points to it any more. After that
  // the item has no remembered copy, even though a file of its name is still in the trash.
  manager->untrashLinksWithIdentifiers({*link->identifier()});
  EXPECT_TRUE(files.fileExistsAtPath(trash + "/Essay \u2014 Sam.pdf"));
  EXPECT_FALSE(files.fileExistsAtPath(trash + "/Essay \u2014 Sam-1.pdf"));
  EXPECT_FALSE(manager->hasTrashedCopyOfLinkWithIdentifier(*link->identifier()));

  // A copy the user took back out of the trash is theirs: deleting the item keeps it.
  manager->trashLinksWithIdentifiers({*link->identifier()});
  const std::string rescued = home.path() + "/Documents/Essay.pdf";
  ASSERT_TRUE(files.createDirectoryAtPath(home.path() + "/Documents", true));
  ASSERT_TRUE(files.moveItemAtPath(trash + "/Essay \u2014 Sam-1.pdf", rescued));
  // The remembered copy is no longer where it was put. Deleting the item must neither follow it to
  // its new place nor fail: the item is still reported as deleted once.
  manager->deleteLinksWithIdentifiers({*link->identifier()});
  EXPECT_TRUE(files.fileExistsAtPath(rescued));
  EXPECT_EQ(delegate->deleted.size(), 1u);
}

TEST_F(SharedLinkManagerTest, GarbageCollectionDeletesItemsOfStudentsWhoLeftAndPurgesAnEmptyInbox) {
  auto kept = storedFileLink("Essay.pages");
  auto leaver = webLink("https://example.org/left");
  // The student is one the class does not have, while "sam", the owner of the other item, belongs
  // to it. This difference alone decides which item is garbage.
  leaver->setStudentIdentifier(std::string("left-the-class"));
  manager->addLinks({leaver});
  // Files of the manifest that name no item are not items.
  auto manifest = mxk_sharedLinksManifestDirectoryURL()->path();
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFData{'x'}, manifest + "/not-a-uuid"));
  // While the school directory's classes are not known, nothing is garbage.
  manager->setCatalogIsComplete([] { return false; });
  manager->collectGarbage();
  EXPECT_TRUE(delegate->deleted.empty());
  // An empty function counts as a complete catalog, so the same call now deletes the leaver's
  // item.
  manager->setCatalogIsComplete({});
  manager->collectGarbage();
  ASSERT_EQ(delegate->deleted.size(), 1u);
  EXPECT_TRUE(delegate->deleted[0][0]->isEqual(*leaver));
  // The file "not-a-uuid" must not show up among the identifiers, and it has not kept the
  // collection from doing its work.
  EXPECT_EQ(manager->allLinkIdentifiers(), (MXKSharedLinkManager::Identifiers{*kept->identifier()}));

  // An empty inbox loses its whole resources folder, leftovers included.
  manager->removeLinksWithIdentifiers({*kept->identifier()});
  // This folder carries a fresh UUID that no item has. Removing the folders of known items would
  // never reach it, so it goes only if the whole resources folder does.
  ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(
      mxk_sharedLinksResourcesDirectoryURL()->path() + "/" + PFUUID::UUID().UUIDString() + "/x", true));
  manager->collectGarbage();
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(mxk_sharedLinksResourcesDirectoryURL()->path()));
}

TEST_F(SharedLinkManagerTest, GarbageIsCollectedOnceAfterTheInboxIsMade) {
  auto leaver = webLink("https://example.org/left");
  leaver->setStudentIdentifier(std::string("left-the-class"));
  manager->addLinks({leaver});
  // Nothing calls collectGarbage() here; the new inbox has to come to it by itself. restart() sets
  // the delegate after make(), so a collection run inside make() would find no delegate to report
  // to.
  restart();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !delegate->deleted.empty(); }));
  EXPECT_TRUE(manager->allLinks().empty());
}

}  // namespace

namespace {

// The file store of the manifest, counting what the inbox asks of it.
class MXKCountingObjectStore : public MXKFileBackedObjectStore {
 public:
  using MXKFileBackedObjectStore::MXKFileBackedObjectStore;
  PFValue storedValueForKeyOfClasses(const std::string& key, const PFAllowedClasses& classes, PFErrorRef* error) override {
    ++reads;
    return MXKFileBackedObjectStore::storedValueForKeyOfClasses(key, classes, error);
  }
  bool setStoredValueForKey(const PFValue& value, const std::string& key, PFErrorRef* error) override {
    ++writes;
    return MXKFileBackedObjectStore::setStoredValueForKey(value, key, error);
  }
  std::optional<std::set<std::string>> allKeys(PFErrorRef* error) override {
    ++listings;
    return MXKFileBackedObjectStore::allKeys(error);
  }
  std::size_t reads = 0, writes = 0, listings = 0;
};

class SharedLinkBoundsTest : public MXKSharedLinkManagerTest {
 protected:
  // Replaces the fixture's inbox by one on the same manifest folder, with counters at zero and no
  // trash store. Items already on disk are found again. `downloads` and `refusals` are not
  // cleared, so a test that calls this twice goes on with the old lists.
  void useCountingStore() {
    counting = std::make_shared<MXKCountingObjectStore>(*mxk_sharedLinksManifestDirectoryURL());
    manager = MXKSharedLinkManager::make(counting, nullptr);
    manager->setDelegate(delegate);
    manager->setActiveCourseIdentifier(course);
    manager->setDeviceToStudentMapping(mapping);
    manager->setDownloader(recordingDownloader());
    // The fixture's own inbox has no refuser, so refusals are recorded only after
    // useCountingStore() has been called.
    manager->setRefuser([this](const std::string& device, const std::optional<std::string>& name, const PFErrorRef& error) {
      refusals.push_back({device, name, error});
    });
  }
  void shareWebLinks(const std::string& device, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      manager->deviceDidShareLink(device, webShare("https://example.org/" + device + "/" + std::to_string(i)));
  }
  struct Refusal {
    std::string device;
    std::optional<std::string> name;
    PFErrorRef error;
  };
  std::shared_ptr<MXKCountingObjectStore> counting;
  std::vector<Refusal> refusals;
};

TEST_F(SharedLinkBoundsTest, AStudentPastTheClassBoundIsRefusedAndToldWhileOthersStillShare) {
  useCountingStore();
  // The first number bounds one student in one class, the second the whole inbox. With 1000 the
  // inbox bound stays out of the way, and the refusals here come from the 4.
  manager->setBounds({4, 1000});
  const auto perStudent = manager->bounds().linksPerStudentInClass;
  shareWebLinks("dev-sam", perStudent);
  EXPECT_EQ(manager->allLinks().size(), perStudent);
  EXPECT_TRUE(refusals.empty());

  manager->deviceDidShareLink("dev-sam", webShare("https://example.org/one-too-many"));
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].device, "dev-sam");
  // For a web link the name told to the device is the title it sent; for a file it is the file's
  // name.
  EXPECT_EQ(refusals[0].name, "A page");
  ASSERT_TRUE(refusals[0].error);
  EXPECT_TRUE(refusals[0].error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorPermissionDenied));
  EXPECT_EQ(refusals[0].error->localizedDescription(), "You have shared as many items with the teacher as one class takes.");
  // A share of files counts each file, downloads still under way included.
  manager->deviceDidShareLink("dev-sam", fileShare({"a.txt"}));
  EXPECT_EQ(refusals.size(), 2u);
  // The bound is checked before the downloader is asked, so a refused file is never fetched.
  EXPECT_TRUE(downloads.empty());
  EXPECT_EQ(manager->allLinks().size(), perStudent);

  // Ali is not held back by Sam; Sam shares again in another class.
  manager->deviceDidShareLink("dev-ali", fileShare({"b.txt", "c.txt"}));
  EXPECT_EQ(downloads.size(), 2u);
  EXPECT_EQ(refusals.size(), 2u);
  auto nextClass = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 7);
  manager->setActiveCourseIdentifier(nextClass);
  manager->deviceDidShareLink("dev-sam", webShare("https://example.org/new-class"));
  EXPECT_EQ(refusals.size(), 2u);
  // Sam's four old items and the one in the new class. Ali's two files are still on their way and
  // are not items yet.
  EXPECT_EQ(manager->allLinks().size(), perStudent + 1);
}

TEST_F(SharedLinkBoundsTest, DownloadsUnderWayCountTowardTheInboxBound) {
  useCountingStore();
  // At most 10 for a student and 6 for the inbox. Nobody here comes near 10, so the inbox bound is
  // what refuses.
  manager->setBounds({10, 6});
  shareWebLinks("dev-ali", 3);
  manager->deviceDidShareLink("dev-sam", fileShare({"a.txt", "b.txt"}));
  ASSERT_EQ(downloads.size(), 2u);
  // Three stored and two on their way: a share of two more is past six.
  manager->deviceDidShareLink("dev-sam", fileShare({"c.txt", "d.txt"}));
  // 3 + 2 + 2 = 7 is past 6. One of the two files would still have fitted, but the share is
  // refused as a whole and gives one refusal, not one for each file.
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].error->localizedDescription(), "The teacher’s inbox is full. Nothing more can be shared now.");
  EXPECT_EQ(downloads.size(), 2u);
  // A failed download frees its place (its device hears that it failed,
  // not that the inbox is full).
  failDownload(0, LSKErrorWithCodeAndUserInfo(LSKErrorDeviceNotReachable));
  ASSERT_EQ(refusals.size(), 2u);
  EXPECT_TRUE(refusals[1].error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorFileCopyFailed));
  // The failure has brought the count down to 3 stored and 1 on its way, so this link is the
  // fifth.
  manager->deviceDidShareLink("dev-sam", webShare("https://example.org/fits"));
  EXPECT_EQ(refusals.size(), 2u);
  // A finished download moves from the files under way to the stored items and must not count as
  // both. The total stays 5; counted twice it would be 6, and the sixth link below would be
  // refused.
  finishDownload(1, {downloadedFile("b.txt")});
  EXPECT_EQ(manager->allLinks().size(), 5u);
  manager->deviceDidShareLink("dev-ali", webShare("https://example.org/sixth"));
  manager->deviceDidShareLink("dev-ali", webShare("https://example.org/seventh"));
  ASSERT_EQ(refusals.size(), 3u);
  EXPECT_EQ(refusals[2].error->localizedDescription(), "The teacher’s inbox is full. Nothing more can be shared now.");
  EXPECT_EQ(manager->allLinks().size(), 6u);
}

// Bytes are bounded like items: what is stored counts as it lies on disk,
// a download under way by the size its file announced.
TEST_F(SharedLinkBoundsTest, FilesPastAStudentsOrTheInboxsBytesAreRefusedAndTold) {
  useCountingStore();
  manager->setBounds({.linksPerStudentInClass = 200, .linksInInbox = 5000, .bytesPerStudentInClass = 100, .bytesInInbox = 250});
  const std::string studentFull = "You have shared as many bytes of files with the teacher as one class takes.";
  const std::string inboxFull = "The teacher’s inbox is full. Nothing more can be shared now.";
  // Sam: 80 bytes stored, 15 on their way.
  manager->deviceDidShareLink("dev-sam", fileShare({"big.txt"}, {80}));
  finishDownload(0, {downloadedFile("big.txt", std::string(80, 'b'))});
  manager->deviceDidShareLink("dev-sam", fileShare({"small.txt"}, {15}));
  ASSERT_EQ(downloads.size(), 2u);
  // The limit is the 15 bytes the file announced, not the 20 that Sam has left besides his 80
  // stored ones.
  EXPECT_EQ(downloads[1].download.maximumBytes, 15u) << "the downloader is told the most it may bring";
  struct Step {
    const char* name;
    std::string device;
    std::vector<std::int64_t> sizes;
    std::string refusal;  // empty: taken
  };
  // The steps build on each other, so their order matters. Sam starts at 95: 6 more make 101, six
  // files of 1 byte also make 101, and 5 make exactly 100. Ali's 100 bring the inbox to 200, and
  // 51 more would make 251. That share is past Ali's own 100 too, yet the inbox bound is the one
  // named. In the last step the two sizes add up to more than an int64 holds, and the share must
  // still be refused.
  const Step steps[] = {
      {"Sam's 6 more bytes are past his 100", "dev-sam", {6}, studentFull},
      {"a share is refused whole", "dev-sam", {1, 1, 1, 1, 1, 1}, studentFull},
      {"Sam's last 5 fit", "dev-sam", {5}, ""},
      {"Ali is not held back by Sam", "dev-ali", {100}, ""},
      {"the inbox holds 250 in all", "dev-ali", {51}, inboxFull},
      {"a size no sum of which fits", "dev-ali", {std::numeric_limits<std::int64_t>::max(), 10}, inboxFull},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // Both lists grow through the whole test, so each step is measured against their sizes at its
    // start.
    const std::size_t before = downloads.size(), refused = refusals.size();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < step.sizes.size(); ++i) names.push_back("f" + std::to_string(i) + ".txt");
    manager->deviceDidShareLink(step.device, fileShare(names, step.sizes));
    if (step.refusal.empty()) {
      EXPECT_EQ(downloads.size(), before + step.sizes.size());
      EXPECT_EQ(refusals.size(), refused);
    } else {
      EXPECT_EQ(downloads.size(), before);
      ASSERT_EQ(refusals.size(), refused + 1);
      EXPECT_EQ(refusals.back().device, step.device);
      EXPECT_EQ(refusals.back().error->localizedDescription(), step.refusal);
    }
  }
  // A failed download gives its bytes back (and its device hears of it):
  // Ali's 100 on their way no longer count.
  failDownload(3, LSKErrorWithCodeAndUserInfo(LSKErrorDeviceNotReachable));
  manager->deviceDidShareLink("dev-ali", fileShare({"again.txt"}, {100}));
  EXPECT_EQ(downloads.size(), 5u);
  // Deleting gives the stored bytes back.
  manager->deleteLinksWithIdentifiers(manager->allLinkIdentifiers());
  manager->deviceDidShareLink("dev-sam", fileShare({"after.txt"}, {75}));
  EXPECT_EQ(downloads.size(), 6u);
}

// A share that does not reach the inbox is told to its device, with the
// file's name, and leaves nothing behind.
TEST_F(SharedLinkBoundsTest, AShareThatIsNotKeptIsToldToTheDevice) {
  useCountingStore();
  manager->setBounds({.linksPerStudentInClass = 200, .linksInInbox = 5000, .bytesPerStudentInClass = 100, .bytesInInbox = 1000});
  const std::string undelivered = "The teacher’s computer could not receive this file. Share it again.";
  struct Case {
    const char* name;
    std::function<void()> share;
    std::optional<std::string> itemName;
    long code;
    std::string reason;
  };
  const Case cases[] = {
      {"the download failed",
       [&] {
         manager->deviceDidShareLink("dev-sam", fileShare({"Essay.pages"}, {10}));
         failDownload(downloads.size() - 1, LSKErrorWithCodeAndUserInfo(LSKErrorDeviceNotReachable));
       },
       "Essay.pages", LSKErrorFileCopyFailed, undelivered},
      {"the download brought no file",
       [&] {
         manager->deviceDidShareLink("dev-sam", fileShare({"Empty.txt"}, {10}));
         finishDownload(downloads.size() - 1, {});
       },
       "Empty.txt", LSKErrorFileCopyFailed, undelivered},
      {"the file is larger than announced and past the bound",
       [&] {
         manager->deviceDidShareLink("dev-sam", fileShare({"Huge.txt"}, {10}));
         finishDownload(downloads.size() - 1, {downloadedFile("Huge.txt", std::string(101, 'h'))});
       },
       "Huge.txt", LSKErrorPermissionDenied, "You have shared as many bytes of files with the teacher as one class takes."},
      {"a URL longer than the bound",
       [&] {
         manager->deviceDidShareLink(
             "dev-sam", webShare("https://example.org/" + std::string(MXKSharedLinkManager::kMaximumURLLength, 'u')));
       },
       "A page", LSKErrorInvalidParameter,
       "This link cannot be shared: it is no web address, or a longer one than the teacher’s inbox takes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that exactly one refusal can be asked for and found at index 0.
    refusals.clear();
    c.share();
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].device, "dev-sam");
    EXPECT_EQ(refusals[0].name, c.itemName);
    EXPECT_TRUE(refusals[0].error->isErrorWithDomainCode(LSKErrorDomain, c.code));
    EXPECT_EQ(refusals[0].error->localizedDescription(), c.reason);
    EXPECT_TRUE(manager->allLinks().empty());
    EXPECT_EQ(resourceFolders(), 0u);
  }
  // A file larger than announced that still fits, and a URL at the bound, are kept.
  refusals.clear();
  manager->deviceDidShareLink("dev-sam", fileShare({"Notes.txt"}, {1}));
  // 50 bytes instead of the announced 1 still fit the 100. A wrong announcement alone is no reason
  // to refuse a file.
  finishDownload(downloads.size() - 1, {downloadedFile("Notes.txt", std::string(50, 'n'))});
  // The prefix is taken off the number of letters, so the whole URL has exactly the greatest
  // length allowed.
  const std::string longest = "https://example.org/";
  manager->deviceDidShareLink("dev-sam",
                              webShare(longest + std::string(MXKSharedLinkManager::kMaximumURLLength - longest.size(), 'u')));
  EXPECT_TRUE(refusals.empty());
  EXPECT_EQ(manager->allLinks().size(), 2u);
}

// What a fetch or a share asks of the store is the same for a small inbox
// and a large one: the manifest is read once.
TEST_F(SharedLinkBoundsTest, FetchesAndSharesCostTheSameWorkWhateverTheInboxHolds) {
  struct Work {
    std::size_t reads, writes, listings;
    // Lets EXPECT_EQ compare all three counts at once.
    bool operator==(const Work&) const = default;
  };
  // Fills an inbox with the given number of items and returns the store calls made by two fetches,
  // one lookup and one share. It needs an empty manifest at its start and leaves one behind, so it
  // can be called again with another size.
  auto measure = [&](std::size_t inboxSize) {
    useCountingStore();
    // High enough for no share to be refused, since a refused one would not write and would spoil
    // the count.
    manager->setBounds({100000, 100000});
    EXPECT_TRUE(manager->allLinks().empty());  // the first read takes in the (empty) manifest
    for (std::size_t i = 0; i < inboxSize; ++i) manager->upsertLinks({webLink("https://example.org/" + std::to_string(i))});
    // Taken after the filling, so the one write for each upserted link is not part of the result.
    const Work before{counting->reads, counting->writes, counting->listings};
    auto all = manager->allLinks();
    auto ofClass = manager->linksForCourseIdentifier(*course);
    EXPECT_EQ(all.size(), inboxSize);
    EXPECT_EQ(ofClass.size(), inboxSize);
    EXPECT_TRUE(manager->linkWithIdentifier(*all.front()->identifier()));
    shareWebLinks("dev-sam", 1);
    // Taken before the checks and the clearing below, which would add calls that grow with the
    // inbox.
    const Work after{counting->reads, counting->writes, counting->listings};
    // Readers get copies: changing one changes nothing kept.
    all.front()->setRead(true);
    EXPECT_FALSE(manager->linkWithIdentifier(*all.front()->identifier())->isRead());
    // Start afresh for the next size.
    std::set<PFUUID> identifiers;
    // This fetch also picks up the link that shareWebLinks() added, which `all` does not hold.
    for (const auto& link : manager->allLinks()) identifiers.insert(*link->identifier());
    manager->deleteLinksWithIdentifiers(identifiers);
    return Work{after.reads - before.reads, after.writes - before.writes, after.listings - before.listings};
  };
  const Work small = measure(5);
  const Work large = measure(60);
  EXPECT_EQ(small, large);
  // Equal counts could still both be high. These numbers add that fetches are answered from memory
  // and that the share costs its own single write.
  EXPECT_EQ(large.reads, 0u);
  EXPECT_EQ(large.writes, 1u);
  EXPECT_EQ(large.listings, 0u);

  // A new inbox on the same manifest finds what the last one kept.
  manager->upsertLinks({webLink("https://example.org/kept")});
  useCountingStore();
  ASSERT_EQ(manager->allLinks().size(), 1u);
  // One listing finds the keys and one read fetches the single item. The fetch above caused them,
  // as a new store starts its counters at zero.
  EXPECT_EQ(counting->listings, 1u);
  EXPECT_EQ(counting->reads, 1u);
}

TEST_F(SharedLinkManagerTest, TitlesFromTheDeviceAreCleanedAndBounded) {
  auto share = webShare("https://example.org/t");
  // The NUL is added as a std::string of its own, because a string made from a literal would end
  // there. The text holds a direction override, a NUL, a terminal colour sequence and 8 MiB of
  // "x".
  share[LSKSharedURLDisplayNameUserInfoKey] =
      PFValue(std::string("ess\u202Eay") + std::string(1, '\0') + " \x1B[31mred" + std::string(8 << 20, 'x'));
  manager->deviceDidShareLink("dev-sam", share);
  ASSERT_EQ(delegate->added.size(), 1u);
  const auto title = delegate->added[0].front()->displayName().value_or("");
  // The override and the NUL vanish and the words close up, while the space stays. Of "\x1B[31m"
  // nothing is left; dropping just the escape character would give "essay [31mred".
  EXPECT_TRUE(title.starts_with("essay redxxx")) << title.substr(0, 40) << ": the escape sequence goes whole";
  // The length is counted in graphemes, not bytes, and the title is cut to exactly the maximum.
  EXPECT_EQ(PFGraphemeCount(title), MXKSharedLink::kMaximumDisplayNameCharacters);

  // A file's name gives its titles, cleaned the same way.
  manager->deviceDidShareLink("dev-sam", fileShare({"notes\u202Etxt.sh"}));
  finishDownload(downloads.size() - 1, {downloadedFile("notes\u202Etxt.sh")});
  const auto file = delegate->added.back().front();
  EXPECT_EQ(file->shortDisplayName(), "notestxt");
  // The cleaning reaches the stored file's path as well as its title.
  EXPECT_EQ(file->URL()->path().find("\u202E"), std::string::npos);
}

}  // namespace

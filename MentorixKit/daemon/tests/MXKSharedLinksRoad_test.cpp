// What students share reaches the teacher through the daemon of this
// process as the app sees it: two simulated students in class over
// local-network TLS share an essay, a web link and a shell script; the app,
// over the daemon's Unix socket, hears of each item, lists them, trashes
// and untrashes the essay, exports it, opens what may be opened, and is
// refused for a forged link and for the script.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKFetchSharedLinksResultObject.h"
#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkManager.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkRequests.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/primitives/MXKWorkspacePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/testing/MXKDaemonClassRoad.h"
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTUnixSocketListener.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "platform/lessonarykit/student/LSKSimulatedDevice.h"
#include "platform/lessonarykit/values/LSKStudentShareUserInfoKeys.h"
#include "platform/lessonarykit/resources/LSKResource.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceConnection.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceTransports.h"

namespace {

// Drives the shared-link inbox from both ends: simulated devices share on one side, requests sent
// with perform() act on the other, and the tests compare the errors, the files on disk and the
// URLs that reached the workspace double. Each test calls startClass() first and waits for
// heardAdditions before it fetches, since shares arrive asynchronously. The fixture also holds the
// daemon's own link manager, so a test can narrow the inbox's bounds directly. The initializer
// here configures the test daemon during static initialization, before a test body runs.
[[maybe_unused]] const bool kSharedLinksRoadDaemonConfigured = mxk_configureTestDaemon();

// Takes the desktop's place: it notes what was asked to be opened and launches nothing, so a
// refused open can be told from an allowed one by whether a URL was recorded.
class SharedLinksRoadWorkspace : public MXKWorkspacePrimitives {
 public:
  // The URL is recorded before the completion is called, so whoever the completion wakes already
  // finds it in the list. The null error reports success.
  void openURLCompletion(const PFURL& url, std::function<void(PFErrorRef)> completion) override {
    opened.push_back(url);
    completion(nullptr);
  }
  void revealURLInFilescope(const PFURL&) override {}
  std::vector<PFURL> URLsOfApplicationsHandlingURL(const PFURL&) override { return {}; }
  std::optional<PFURL> URLOfDefaultApplicationForURL(const PFURL&) override { return std::nullopt; }
  bool supportsRevealingArbitraryFileURLsInFilescope() override { return false; }
  bool supportsObtainingApplicationHandlingURL() override { return false; }
  // Kept in call order and never emptied, so counts add up over a test and an emptiness check must
  // come before the first allowed open.
  std::vector<PFURL> opened;
};

class SharedLinksRoadTest : public MXKDaemonClassRoad {
 protected:
  // The workspace is kept in a member as well as handed to the primitives, so that a test can read
  // what was opened through it. It must stay the second constructor argument; the other ten are
  // null.
  std::shared_ptr<MXKPrimitives> makePrimitives() override {
    workspace = std::make_shared<SharedLinksRoadWorkspace>();
    return std::make_shared<MXKConcretePrimitives>(nullptr, workspace, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  }
  void SetUp() override {
    MXKDaemonClassRoad::SetUp();
    // A fatal assertion in the base SetUp() ends only that function. Without this check the lines
    // below would go on with a daemon and proxy that may not be set up.
    if (HasFatalFailure()) return;
    // The proxy is passed as the notification's object, so what is counted is what the app's side
    // has heard, not merely what the daemon has stored.
    additions = PFNotificationCenter::defaultCenter().addObserverForName(
        MXKDidAddSharedLinksNotificationName, proxy, nullptr, [this](const PFNotification&) { ++heardAdditions; });
    // The cast to the concrete manager gives access to bounds() and setBounds(). Another
    // implementation would yield null and stop at the assertion.
    inbox = std::dynamic_pointer_cast<MXKSharedLinkManager>(daemon->lessonaryManager()->sharedLinkManager());
    ASSERT_NE(inbox, nullptr);
    savedBounds = inbox->bounds();
  }
  // The daemon is the binary's: the next test finds the inbox's bounds as they were.
  void TearDown() override {
    // TearDown() runs even when SetUp() stopped early. In that case inbox is null and savedBounds
    // was never filled in, so there is nothing to put back.
    if (inbox) inbox->setBounds(savedBounds);
    MXKDaemonClassRoad::TearDown();
  }
  // Returns the whole course's links sorted by display name, so that tests can index them whatever
  // order the daemon answers in. A link without a name sorts as an empty one, ahead of the rest.
  std::vector<MXKSharedLinkRef> fetchLinks() {
    auto fetch = std::make_shared<MXKFetchSharedLinksRequest>();
    fetch->setCourseIdentifier(courseIdentifier);
    auto result = std::dynamic_pointer_cast<MXKFetchSharedLinksResultObject>(perform(fetch)->resultObject());
    // ASSERT macros need a void function, so a missing result is only recorded as a failure here.
    // The next line must therefore guard itself, and the caller gets an empty list.
    EXPECT_TRUE(result && result->links());
    auto links = result && result->links() ? *result->links() : std::vector<MXKSharedLinkRef>{};
    std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) {
      return a->displayName().value_or("") < b->displayName().value_or("");
    });
    return links;
  }
  // A null error gives false, so a request that unexpectedly succeeds fails the check instead of
  // crashing it.
  static bool hasCode(const PFErrorRef& error, long code) {
    return error && error->isErrorWithDomainCode(LSKErrorDomain, code);
  }

  // A class of two students (named Sam and Ali until their devices report
  // their users), whose devices the daemon trusts,
  // made active and joined over local-network TLS.
  void startClass() {
    ClassPlan plan;
    plan.folder = "shared-links-road";
    plan.courseName = "English";
    plan.devices = devicesOfProfiles(2);
    plan.studentRecord = [](const std::string& identifier, std::size_t index) {
      // One name per device: indexes 0 and 1 match devicesOfProfiles(2). Asking for more devices
      // needs more names here, or the lookup reads past the array.
      const char* names[] = {"Sam", "Ali"};
      auto record = std::make_shared<MXKStudent>(identifier);
      record->setDisplayName(std::string(names[index]));
      return record;
    };
    enrollClass(plan);
    // A fatal failure inside a helper returns only from that helper, so it is checked after each
    // step; the next step builds on the one before.
    ASSERT_FALSE(HasFatalFailure());
    activateClassThroughApp();
    ASSERT_FALSE(HasFatalFailure());
    joinClass();
    ASSERT_FALSE(HasFatalFailure());
    // Shares are made from inside a class, so the wait lasts until each device itself says it is
    // in one.
    ASSERT_TRUE(waitFor(
        [&] { return std::all_of(students.begin(), students.end(), [](const auto& s) { return s.device->isInClass(); }); }));
  }

  std::shared_ptr<SharedLinksRoadWorkspace> workspace;
  // The daemon's own object, reached within the process: a change to its bounds takes effect
  // without a request.
  std::shared_ptr<MXKSharedLinkManager> inbox;
  MXKSharedLinkManager::Bounds savedBounds;
  PFCancelableRef additions;
  // A running total of notifications, not reset within a test, so later waits name the sum so far.
  // It starts at zero for each test because gtest builds a new fixture each time.
  int heardAdditions = 0;
};

// The steps share one inbox and depend on their order: the links fetched at the start are still
// used after the trash round trip, and the deletion of everything comes last.
TEST_F(SharedLinksRoadTest, TwoStudentsShareAnEssayALinkAndAScriptAndTheTeacherActsOnlyOnWhatTheInboxHolds) {
  startClass();
  ASSERT_FALSE(HasFailure());
  const std::string essayText = "My essay on the sea.";
  ASSERT_EQ(students[0].device->shareFileWithTeacher("Essay.txt", PFData(essayText.begin(), essayText.end())), 1u);
  ASSERT_EQ(students[1].device->shareURLWithTeacher("https://example.org/sources", "Sources"), 1u);
  // The bytes begin with "#!" while the name ends in .txt, so refusing to open this file cannot
  // rest on its extension.
  const std::string script = "#!/bin/sh\necho pwned\n";
  ASSERT_EQ(students[1].device->shareFileWithTeacher("tidy.txt", PFData(script.begin(), script.end())), 1u);
  // Reaches 3 only if each share is announced by itself; two shares merged into one notification
  // would leave the wait to fail.
  ASSERT_TRUE(waitFor([&] { return heardAdditions == 3; }));

  // The names the class shows now (a device in class reports its user's name).
  auto nameOf = [&](const MXKClassRoadStudent& student) {
    return daemon->courseCatalogController()->studentWithIdentifier(student.studentIdentifier)->displayName().value_or("");
  };
  // A shared file is listed under its name without the extension, then a dash and the student's
  // name: "Essay.txt" from a user called Sam becomes "Essay — Sam".
  const std::string essayName = "Essay \u2014 " + nameOf(students[0]);
  auto links = fetchLinks();
  ASSERT_EQ(links.size(), 3u);
  // The positions follow from the byte order used by fetchLinks(): capital E, capital S, then
  // lowercase t. These are references into links, so that vector must stay unchanged while they
  // are in use.
  const auto& essay = links[0];
  const auto& sources = links[1];
  const auto& tidy = links[2];  // "tidy — Ali"
  EXPECT_EQ(essay->displayName(), essayName);
  EXPECT_EQ(essay->studentIdentifier(), students[0].studentIdentifier);
  EXPECT_EQ(sources->URL()->absoluteString(), "https://example.org/sources");
  EXPECT_EQ(sources->fileType(), MXKSharedLinkFileTypeURL);
  EXPECT_EQ(tidy->displayName(), "tidy \u2014 " + nameOf(students[1]));
  // Stored read-only, with the student's bytes.
  struct stat info {};
  ASSERT_EQ(::stat(essay->URL()->path().c_str(), &info), 0);
  // The mask drops the file type bits. What remains, 0400, is read access for the owner and
  // nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0400u);
  EXPECT_EQ(*PFFileManager::defaultManager().contentsAtPath(essay->URL()->path()),
            PFData(essayText.begin(), essayText.end()));

  // Delete with undo, twice over: two copies in the trash; untrash takes back the last.
  const std::string trash = MXKSharedLink::trash()->path();
  // The binary's home lives as long as the process: a run before this one
  // (a repeat) left its copies in the trash, which would number these.
  PFErrorRef ignored;
  (void)PFFileManager::defaultManager().removeItemAtPath(trash, &ignored);
  auto identifiers = std::set<PFUUID>{*essay->identifier()};
  // The same identifier is sent twice, and the second request must succeed too, although the link
  // was already trashed by the first.
  for (int time = 0; time < 2; ++time) {
    auto trashRequest = std::make_shared<MXKTrashSharedLinksRequest>();
    trashRequest->setLinkIdentifiers(identifiers);
    ASSERT_EQ(perform(trashRequest)->error(), nullptr);
  }
  EXPECT_TRUE(PFFileManager::defaultManager().fileExistsAtPath(trash + "/" + essayName + ".txt"));
  // The second copy finds its name taken and gets a number before the extension: "Essay —
  // Sam.txt", then "Essay — Sam-1.txt".
  EXPECT_TRUE(PFFileManager::defaultManager().fileExistsAtPath(trash + "/" + essayName + "-1.txt"));
  auto untrash = std::make_shared<MXKUntrashSharedLinksRequest>();
  untrash->setLinkIdentifiers(identifiers);
  ASSERT_EQ(perform(untrash)->error(), nullptr);
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(trash + "/" + essayName + "-1.txt"));
  // Trashed twice and untrashed once, the essay is listed once again: the two other links plus
  // one.
  EXPECT_EQ(fetchLinks().size(), 3u);

  // Export onto an existing file: the copy's error under error 27.
  const std::string existing = PFHomeDirectory() + "/Documents/Essay.pages";
  ASSERT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(PFHomeDirectory() + "/Documents", true));
  // Known bytes at the destination let the check after the export show that the failed copy did
  // not overwrite them.
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFData{'o', 'l', 'd'}, existing));
  auto exportRequest = std::make_shared<MXKExportSharedLinkRequest>();
  exportRequest->setLink(essay);
  exportRequest->setDestinationURL(PFURL::fileURLWithPath(existing));
  auto exported = perform(exportRequest);
  EXPECT_TRUE(hasCode(exported->error(), LSKErrorFileCopyFailed)) << PFVerboseDescription(exported->error());
  EXPECT_EQ(*PFFileManager::defaultManager().contentsAtPath(existing), (PFData{'o', 'l', 'd'}));

  // A client's forged link to a file outside the inbox is refused.
  const std::string secret = PFHomeDirectory() + "/Library/secret.txt";
  // The file really exists, so the missing-item errors below come from the inbox not holding the
  // link, not from an absent file.
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFData{'k'}, secret));
  // Course and student are genuine; the fresh identifier and the URL are what the inbox does not
  // know.
  auto forged = std::make_shared<MXKSharedLink>(PFUUID::UUID(), courseIdentifier, students[0].studentIdentifier,
                                                PFDate::now(), std::string("secret"), MXKSharedLinkFileTypeFile,
                                                PFURL::fileURLWithPath(secret), false, std::nullopt);
  auto forgedExport = std::make_shared<MXKExportSharedLinkRequest>();
  forgedExport->setLink(forged);
  forgedExport->setDestinationURL(PFURL::fileURLWithPath(PFHomeDirectory() + "/Documents/stolen.txt"));
  EXPECT_TRUE(hasCode(perform(forgedExport)->error(), LSKErrorMissingItem));
  // The error alone would not show that nothing was copied before the refusal, so the destination
  // is checked as well.
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(PFHomeDirectory() + "/Documents/stolen.txt"));
  auto open = [&](const MXKSharedLinkRef& link) {
    auto request = std::make_shared<MXKOpenSharedLinkRequest>();
    request->setLink(link);
    return perform(request);
  };
  EXPECT_TRUE(hasCode(open(forged)->error(), LSKErrorMissingItem));

  // The script is never opened; the essay and the web link are.
  EXPECT_TRUE(hasCode(open(tidy)->error(), LSKErrorUnableToOpenItem));
  // Checked before the allowed opens, while an empty list still proves that neither the forged
  // link nor the script reached the workspace.
  EXPECT_TRUE(workspace->opened.empty());
  EXPECT_EQ(open(essay)->error(), nullptr);
  EXPECT_EQ(open(sources)->error(), nullptr);
  ASSERT_EQ(workspace->opened.size(), 2u);
  EXPECT_EQ(workspace->opened[0].path(), essay->URL()->path());
  EXPECT_EQ(workspace->opened[1].absoluteString(), "https://example.org/sources");

  // Marking read changes the flag and nothing else, even of a link sent changed.
  auto read = essay->copy();
  read->setRead(true);
  // The changed copy points at the file outside the inbox. If the daemon took over the whole link,
  // later opens and exports of the essay would reach that file.
  read->setURL(PFURL::fileURLWithPath(secret));
  auto update = std::make_shared<MXKUpdateSharedLinksRequest>();
  update->setLinks(std::vector<MXKSharedLinkRef>{read});
  ASSERT_EQ(perform(update)->error(), nullptr);
  auto after = fetchLinks();
  // Fetched anew, so the values are the daemon's and not those of the local copy. The essay is
  // again at index 0 by the sort.
  EXPECT_TRUE(after[0]->isRead());
  EXPECT_EQ(after[0]->URL()->path(), essay->URL()->path());

  auto remove = std::make_shared<MXKDeleteSharedLinksRequest>();
  std::set<PFUUID> all;
  for (const auto& link : after) all.insert(*link->identifier());
  remove->setLinkIdentifiers(all);
  ASSERT_EQ(perform(remove)->error(), nullptr);
  EXPECT_TRUE(fetchLinks().empty());
  // Untrashing freed the "-1" name while the first copy kept the plain one, so a deletion that
  // went through the trash would have made this file again.
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(trash + "/" + essayName + "-1.txt"));
}

TEST_F(SharedLinksRoadTest, AStudentPastTheInboxBoundIsToldSoAndNothingMoreIsStored) {
  startClass();
  ASSERT_FALSE(HasFailure());
  // The first number is links per student, the second links in the whole inbox. With 2, Sam's
  // "One" and "Two" fill his share, and the next two go past it while the inbox itself has ample
  // room.
  inbox->setBounds({2, 100});
  auto& sam = *students[0].device;
  ASSERT_EQ(sam.shareURLWithTeacher("https://example.org/one", "One"), 1u);
  ASSERT_EQ(sam.shareURLWithTeacher("https://example.org/two", "Two"), 1u);
  // Both links must be in before more are sent; otherwise it would be open which of the four
  // shares exceed the bound.
  ASSERT_TRUE(waitFor([&] { return heardAdditions == 2; }));
  const std::string notes = "More notes.";
  ASSERT_EQ(sam.shareFileWithTeacher("Notes.txt", PFData(notes.begin(), notes.end())), 1u);
  ASSERT_EQ(sam.shareURLWithTeacher("https://example.org/three", "Three"), 1u);
  ASSERT_TRUE(waitFor([&] { return sam.state().refusedShares().size() == 2; }));
  const auto& refused = sam.state().refusedShares();
  // A set, so the test does not depend on the order in which the refusals reach the device. A file
  // refused by the bound is told without its extension: "Notes.txt" as "Notes".
  std::set<std::string> names;
  for (const auto& refusal : refused) names.insert(refusal.itemName.value_or("(none)"));
  EXPECT_EQ(names, (std::set<std::string>{"Notes", "Three"}));
  for (const auto& refusal : refused) {
    EXPECT_EQ(refusal.errorCode, LSKErrorPermissionDenied);
    EXPECT_EQ(refusal.reason, "You have shared as many items with the teacher as one class takes.");
  }
  // Ali still shares; nothing of Sam's past the bound was fetched or kept.
  ASSERT_EQ(students[1].device->shareURLWithTeacher("https://example.org/ali", "Ali's"), 1u);
  ASSERT_TRUE(waitFor([&] { return heardAdditions == 3; }));
  // Sam's two and Ali's one; the refused pair is not among them.
  EXPECT_EQ(fetchLinks().size(), 3u);
  EXPECT_TRUE(students[1].device->state().refusedShares().empty());
}

TEST_F(SharedLinksRoadTest, FilesPastTheBytesBoundOrLargerThanAnnouncedAreToldAndNotStored) {
  startClass();
  ASSERT_FALSE(HasFailure());
  // The link limits are far out of reach, so only the 20 bytes per student decide. "One.txt" takes
  // 12; "Two.txt" would bring the total to 24 and is refused; "Three.txt" announces 4, which makes
  // 16 and is let through to the transfer.
  inbox->setBounds({.linksPerStudentInClass = 200, .linksInInbox = 5000, .bytesPerStudentInClass = 20, .bytesInInbox = 1 << 20});
  auto& sam = *students[0].device;
  const std::string twelve = "twelve bytes";
  ASSERT_EQ(sam.shareFileWithTeacher("One.txt", PFData(twelve.begin(), twelve.end())), 1u);
  // The first 12 bytes must be counted before the next file is judged, or "Two.txt" might still
  // fit.
  ASSERT_TRUE(waitFor([&] { return heardAdditions == 1; }));
  ASSERT_EQ(sam.shareFileWithTeacher("Two.txt", PFData(twelve.begin(), twelve.end())), 1u);
  // A file that announces 4 bytes and brings 5,000: it fits by what it
  // announced, and the daemon takes no more than that.
  const std::string forged = "lskdevice://" + sam.identifier() + "/shared/forged/Three.txt";
  // Published and described by hand, so that the announced size and the real bytes can differ. The
  // resource below must carry this same URL, as that is where its bytes are found.
  sam.state().publishResource(forged, PFData(5000, std::uint8_t{'x'}));
  LSKResource resource(*PFURL::URLWithString(forged));
  resource.setFileName("Three.txt");
  resource.setFileSize(4);
  ASSERT_EQ(sam.shareWithTeacher({{LSKSharedURLDisplayNameUserInfoKey, PFValue("Three")},
                                  {LSKSharedURLResourcesKey, PFValue(PFValue::Array{PFValue(resource.dictionaryRepresentation())})}}),
            1u);
  ASSERT_TRUE(waitFor([&] { return sam.state().refusedShares().size() == 2; }));
  // Keyed by item name because the two refusals may arrive in either order.
  std::map<std::string, std::pair<std::int64_t, std::string>> told;
  for (const auto& refusal : sam.state().refusedShares())
    told[refusal.itemName.value_or("(none)")] = {refusal.errorCode, refusal.reason};
  // The names differ in kind: "Two" is refused as a share, under its display name, while
  // "Three.txt" fails as a file, under its file name, although its display name is "Three".
  EXPECT_EQ(told, (std::map<std::string, std::pair<std::int64_t, std::string>>{
                      {"Two", {LSKErrorPermissionDenied, "You have shared as many bytes of files with the teacher as one class takes."}},
                      {"Three.txt", {LSKErrorFileCopyFailed, "The teacher’s computer could not receive this file. Share it again."}}}));
  // Only "One.txt" is left: no partial file of the 5,000 bytes shows up as a link.
  EXPECT_EQ(fetchLinks().size(), 1u);
}

}  // namespace

// The inbox as the class-session screen uses it, against this process's
// real daemon: simulated students share links with the teacher over
// loopback TLS, and the teacher opens, marks, deletes (with undo) and, at
// the end of the class, deletes everything; and the inbox's own rules (rows,
// order, counts, batching, failures, timer, the toolbar button's keys) with
// members the test sets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/tests/LVMInboxTestSupport.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "MentorixKit/apps_sharing/MXKFetchSharedLinksResultObject.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKClassMembersController.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKStudentsController.h"
#include "app/LSAWorkspace.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "MentorixKit/protocol/MXKDaemonNotificationSuspender.h"
#include "platform/foundation/PFUndoManager.h"

using namespace lvm_inbox_test;

namespace {

[[maybe_unused]] const bool kInboxDaemonConfigured = mxk_configureTestDaemon();

class LVMInboxTest : public LSAAppTest {
 protected:
  void SetUp() override {
    LSAAppTest::SetUp();
    if (HasFatalFailure()) return;
    performer = std::make_shared<RecordingPerformer>(whiteboard()->daemonProxy());
  }
  void TearDown() override {
    inbox.reset();
    LSAAppTest::TearDown();
  }

  // An inbox over members the test sets.
  void makeInbox() {
    inbox = LVMConcreteInboxViewModel::initWithClassMemberProviderLoggingPrefixProviderDaemonProxy(members, {}, performer);
  }
  static MXKSharedLinkRef link(const std::string& student, const std::string& name, PFDate received,
                               std::int64_t fileType = MXKSharedLinkFileTypeURL, bool read = false) {
    return std::make_shared<MXKSharedLink>(PFUUID::UUID(), std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 7), student, received, name, fileType,
                                           PFURL::URLWithString("https://example.org/" + name), read, std::nullopt);
  }
  static MXKClassMemberRef member(const std::string& student, const std::string& fullName) {
    return memberOfStudent(student, fullName);
  }
  std::vector<std::string> rowNames() const {
    std::vector<std::string> names;
    for (const auto& row : inbox->rows()) names.push_back(row->sharedItemMetadata());
    return names;
  }
  bool idle() { return PFRunMainLoopUntilIdle(); }
  // The daemon's change notifications are coalesced on the manual clock;
  // the app's controllers keep the loop busy, so each round runs the loop
  // for the condition a short while and then moves the clock on.
  bool settle(const std::function<bool()>& condition) {
    for (int round = 0; round < 200; ++round) {
      if (PFRunMainLoopUntil(condition, 0.25)) return true;
      clock.advance(0.25);
    }
    return condition();
  }
  bool finished(const std::string& className, std::size_t count) {
    return waitFor([&] { return performer->count(className) >= count && PFRunMainLoopUntilIdle(); });
  }

  std::shared_ptr<RecordingPerformer> performer;
  std::shared_ptr<TestMembers> members = std::make_shared<TestMembers>();
  std::shared_ptr<LVMConcreteInboxViewModel> inbox;
  std::shared_ptr<PFUndoManager> undoManager = std::make_shared<PFUndoManager>();
};

// The daemon's own account of the class's links.
std::vector<MXKSharedLinkRef> daemonLinks(LVMInboxTest& test, const std::function<KXTRemoteTaskOperationRef(
                                                                    std::shared_ptr<KXTTaskRequest>)>& perform,
                                          const FWFControlGroupIdentifierRef& course) {
  auto fetch = std::make_shared<MXKFetchSharedLinksRequest>();
  fetch->setCourseIdentifier(course);
  auto result = std::dynamic_pointer_cast<MXKFetchSharedLinksResultObject>(perform(fetch)->resultObject());
  (void)test;
  return result && result->links() ? *result->links() : std::vector<MXKSharedLinkRef>{};
}

}  // namespace

TEST_F(LVMInboxTest, AClassSharesTenLinksAndTheTeacherOpensDeletesWithUndoAndEndsTheClass) {
  // Three devices, the first and third the same student's.
  auto devices = devicesOfProfiles(3);
  devices[2].configuration.profile.userBaseIdentifier = devices[0].configuration.profile.userBaseIdentifier;
  devices[2].configuration.profile.userDisplayName = devices[0].configuration.profile.userDisplayName;
  devices[2].configuration.profile.userGivenName = devices[0].configuration.profile.userGivenName;
  devices[2].configuration.profile.userFamilyName = devices[0].configuration.profile.userFamilyName;
  enrollClass({.folder = "inbox-road",
               .courseName = "English",
               .devices = devices,
               .studentRecord = [](const std::string& identifier, std::size_t index) {
                 auto record = std::make_shared<MXKStudent>(identifier);
                 record->setDisplayName(std::string(index == 1 ? "Ali" : "Sam"));
                 return record;
               }});
  ASSERT_FALSE(HasFatalFailure());
  activateClassThroughApp();
  ASSERT_FALSE(HasFatalFailure());
  joinClass();
  ASSERT_FALSE(HasFatalFailure());
  auto session = MXKClassSessionController::initWithDaemonProxyCourseIdentifier(whiteboard()->daemonProxy(), courseIdentifier);
  ASSERT_TRUE(settle([&] { return session->classMembers().size() == 3; }))
      << session->classMembers().size() << " members, proxy " << whiteboard()->daemonProxy()->currentStateName()
      << ", pairs " << hub()->studentDevicePairsForCourseWithIdentifier(*courseIdentifier).size() << ", students "
      << session->classMembersController()->studentsController()->students().size();
  inbox = LVMConcreteInboxViewModel::initWithClassMemberProviderLoggingPrefixProviderDaemonProxy(session, {}, performer);
  std::size_t rowChanges = 0;
  auto observation = inbox->addObserver("inboxItemViewModels", 0, [&](const PFKeyValueChange& change) {
    if (!change.isPrior) ++rowChanges;
  });
  EXPECT_EQ(inbox->title(), "Inbox");
  EXPECT_EQ(inbox->itemCountText(), "");
  EXPECT_FALSE(inbox->shouldEnableInboxButton());

  // Ten links, which the app takes in at once: it was in the background
  // (the daemon sent it no notifications) while they came.
  auto suspender = whiteboard()->daemonProxy()->notificationSuspender();
  bool suspended = false;
  auto suspension = PFNotificationCenter::defaultCenter().addObserverForName(
      MXKMentorixDaemonProxyDidSuspendNotificationsNotification, nullptr, nullptr,
      [&](const PFNotification&) { suspended = true; });
  suspender->suspendNotifications();
  ASSERT_TRUE(waitFor([&] { return suspended; }));
  for (int index = 0; index < 10; ++index) {
    auto& student = students[index < 6 ? 0 : 1];
    ASSERT_GE(student.device->shareURLWithTeacher("https://example.org/page-" + std::to_string(index),
                                                 "Page " + std::to_string(index)),
              1u);
  }
  ASSERT_TRUE(settle([&] { return daemonLinks(*this, [&](auto request) { return perform(request); }, courseIdentifier).size() == 10; }));
  EXPECT_TRUE(inbox->rows().empty());
  suspender->resumeNotifications();
  ASSERT_TRUE(settle([&] { return inbox->rows().size() == 10; }));
  EXPECT_TRUE(idle());
  EXPECT_EQ(rowChanges, 1u) << "one difference-engine update for the ten";
  EXPECT_EQ(inbox->rowCountIncludingHidden(), 10u);
  EXPECT_EQ(inbox->unreadCount(), 10);
  EXPECT_EQ(inbox->itemCountText(), "10");
  EXPECT_EQ(inbox->title(), "Inbox (10)");
  EXPECT_TRUE(inbox->wantsAttention());
  EXPECT_TRUE(inbox->shouldEnableInboxButton());
  EXPECT_EQ(inbox->dateUpdateInterval(), 1.0);

  // Opening one: the daemon opens it; the row is marked read with one update.
  auto opened = inbox->rows().front();
  bool openEnded = false;
  PFErrorRef openError;
  opened->openItemWithCompletion([&](PFErrorRef error) {
    openEnded = true;
    openError = error;
  });
  ASSERT_TRUE(waitFor([&] { return openEnded; }));
  EXPECT_EQ(openError, nullptr) << PFVerboseDescription(openError);
  ASSERT_FALSE(app->workspace()->opened().empty());
  EXPECT_EQ(app->workspace()->opened().back(), *opened->sharedLink()->URL());
  ASSERT_TRUE(finished("MXKUpdateSharedLinksRequest", 1));
  EXPECT_EQ(performer->count("MXKUpdateSharedLinksRequest"), 1u);
  EXPECT_FALSE(opened->isUnread());
  EXPECT_EQ(inbox->unreadCount(), 9);
  EXPECT_EQ(inbox->title(), "Inbox (9)");
  EXPECT_FALSE(undoManager->canUndo()) << "opening is not undoable";
  ASSERT_TRUE(settle([&] {
    for (const auto& link : daemonLinks(*this, [&](auto request) { return perform(request); }, courseIdentifier))
      if (link->isEqualToSharedLink(*opened->sharedLink())) return link->isRead();
    return false;
  }));

  // Open with: the applications that handle the item, the default first;
  // one that does not handle it is refused by the daemon.
  auto desktopEntry = [](const std::string& file, const std::string& name) {
    const std::string path = PFHomeDirectory() + "/" + file;
    const std::string text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %u\n";
    EXPECT_TRUE(PFFileManager::defaultManager().writeDataAtomically(PFData(text.begin(), text.end()), path));
    return PFURL::fileURLWithPath(path);
  };
  const PFURL alpha = desktopEntry("alpha.desktop", "Alpha Viewer"), zed = desktopEntry("zed.desktop", "Zed Browser");
  const PFURL stranger = desktopEntry("stranger.desktop", "Stranger");
  app->workspace()->setHandlersForScheme("https", {.applications = {alpha, zed}, .defaultApplication = zed});
  auto entries = opened->openingApplications();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->name(), "Zed Browser");
  EXPECT_TRUE(entries[0]->isDefaultApplication());
  EXPECT_EQ(entries[1]->name(), "Alpha Viewer");
  EXPECT_FALSE(entries[1]->isDefaultApplication());
  openEnded = false;
  entries[1]->openItemWithCompletion([&](PFErrorRef error) {
    openEnded = true;
    openError = error;
  });
  ASSERT_TRUE(waitFor([&] { return openEnded; }));
  EXPECT_EQ(openError, nullptr) << PFVerboseDescription(openError);
  ASSERT_EQ(app->workspace()->openedWith().size(), 1u);
  EXPECT_EQ(app->workspace()->openedWith()[0], std::make_pair(*opened->sharedLink()->URL(), alpha));
  openEnded = false;
  LVMConcreteOpeningApplicationViewModel(opened, stranger, "Stranger", false).openItemWithCompletion([&](PFErrorRef error) {
    openEnded = true;
    openError = error;
  });
  ASSERT_TRUE(waitFor([&] { return openEnded; }));
  EXPECT_NE(openError, nullptr);
  EXPECT_EQ(app->workspace()->openedWith().size(), 1u);
  app->workspace()->setHandlersForScheme("https", {});
  EXPECT_TRUE(idle());
  EXPECT_EQ(performer->count("MXKUpdateSharedLinksRequest"), 2u) << "each open that succeeded marks the item read";

  // Deleting two with undo: two trash requests, hidden at the next turn.
  std::vector<LVMInboxItemViewModelRef> doomed{inbox->rows()[1], inbox->rows()[2]};
  inbox->deleteItemsWithUndoManager(doomed, undoManager);
  EXPECT_EQ(undoManager->undoActionName(), "Delete Shared Items");
  EXPECT_TRUE(idle());
  EXPECT_EQ(inbox->rows().size(), 8u);
  EXPECT_EQ(inbox->rowCountIncludingHidden(), 10u);
  ASSERT_TRUE(finished("MXKTrashSharedLinksRequest", 2));
  EXPECT_EQ(performer->count("MXKTrashSharedLinksRequest"), 2u);
  EXPECT_EQ(inbox->unreadCount(), 7);

  undoManager->undo();
  ASSERT_TRUE(finished("MXKUntrashSharedLinksRequest", 2));
  EXPECT_EQ(performer->count("MXKUntrashSharedLinksRequest"), 2u);
  EXPECT_EQ(inbox->rows().size(), 10u);
  EXPECT_TRUE(undoManager->canRedo());

  undoManager->redo();
  ASSERT_TRUE(finished("MXKTrashSharedLinksRequest", 4));
  EXPECT_EQ(performer->count("MXKTrashSharedLinksRequest"), 4u);
  EXPECT_EQ(inbox->rows().size(), 8u);
  // Still in the daemon's inbox, so still listed by the members.
  ASSERT_TRUE(settle([&] { return inbox->rowCountIncludingHidden() == 10; }));

  // The class ends: every item, hidden ones too, with one request.
  std::optional<bool> deleted;
  inbox->deleteSharedItemsWithCompletion([&](bool success) { deleted = success; });
  ASSERT_TRUE(waitFor([&] { return deleted.has_value(); }));
  EXPECT_TRUE(*deleted);
  ASSERT_EQ(performer->count("MXKDeleteSharedLinksRequest"), 1u);
  EXPECT_EQ(performer->sentOf<MXKDeleteSharedLinksRequest>().front()->linkIdentifiers()->size(), 10u);
  ASSERT_TRUE(settle([&] { return inbox->rowCountIncludingHidden() == 0 && inbox->rows().empty(); }));
  EXPECT_EQ(inbox->unreadCount(), 0);
  EXPECT_EQ(inbox->title(), "Inbox");
  EXPECT_TRUE(daemonLinks(*this, [&](auto request) { return perform(request); }, courseIdentifier).empty());
}

TEST_F(LVMInboxTest, OneRowPerItemHoweverManyDevicesListItNewestFirstAndCounted) {
  const PFDate ten = PFDate::now().dateByAddingTimeInterval(-3600);
  auto sam = member("sam", "Sam"), samOnDesk = member("sam", "Sam"), ali = member("ali", "Ali");
  auto early = link("sam", "Early", ten);
  auto late = link("ali", "Zebra", ten.dateByAddingTimeInterval(300));
  auto lateToo = link("sam", "Acorn", ten.dateByAddingTimeInterval(300));
  sam->setSharedLinks(std::vector{early, lateToo});
  // The same items as other objects, on the student's other device.
  samOnDesk->setSharedLinks(std::vector{early->copy(), lateToo->copy()});
  ali->setSharedLinks(std::vector{late});
  members->setClassMembers({sam, samOnDesk});
  makeInbox();
  EXPECT_TRUE(inbox->rows().empty()) << "rows appear on the next turn";
  EXPECT_TRUE(idle());
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Acorn", "Early"}));

  // A member that joins brings its links; newest first, then by name.
  members->setClassMembers({sam, samOnDesk, ali});
  EXPECT_TRUE(idle());
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Acorn", "Zebra", "Early"}));
  EXPECT_EQ(inbox->unreadCount(), 3);
  EXPECT_EQ(inbox->itemCountText(), "3");
  EXPECT_EQ(inbox->title(), "Inbox (3)");
  EXPECT_EQ(inbox->rows()[1]->localizedShareActionDescription(), "Ali shared a link");

  // A row goes only when no member lists its item any more.
  sam->setSharedLinks(std::vector{lateToo});
  EXPECT_TRUE(idle());
  EXPECT_EQ(rowNames().size(), 3u);
  samOnDesk->setSharedLinks(std::vector{lateToo->copy()});
  EXPECT_TRUE(idle());
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Acorn", "Zebra"}));
  members->setClassMembers({sam, samOnDesk});
  EXPECT_TRUE(idle());
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Acorn"}));
  EXPECT_EQ(inbox->unreadCount(), 1);

  // 100 unread show "…".
  std::vector<MXKSharedLinkRef> many;
  for (int index = 0; index < 100; ++index) many.push_back(link("ali", "Link " + std::to_string(index), ten));
  ali->setSharedLinks(many);
  members->setClassMembers({ali});
  EXPECT_TRUE(idle());
  EXPECT_EQ(inbox->unreadCount(), 100);
  EXPECT_EQ(inbox->itemCountText(), "\u2026");
  EXPECT_EQ(inbox->title(), "Inbox (100)");
}

TEST_F(LVMInboxTest, MarksOfOneTurnAreOneRequestAndOneUndoableStep) {
  const PFDate now = PFDate::now();
  auto ali = member("ali", "Ali");
  auto a = link("ali", "A", now), b = link("ali", "B", now), c = link("ali", "C", now, MXKSharedLinkFileTypeFile, true);
  ali->setSharedLinks(std::vector{a, b, c});
  members->setClassMembers({ali});
  makeInbox();
  EXPECT_TRUE(idle());
  ASSERT_EQ(inbox->rows().size(), 3u);
  auto rowOf = [&](const MXKSharedLinkRef& l) {
    for (const auto& row : inbox->rows())
      if (row->sharedLink() == l) return row;
    return LVMConcreteInboxViewModel::Row();
  };
  EXPECT_EQ(rowOf(c)->localizedShareActionDescription(), "Ali shared a file");
  EXPECT_TRUE(rowOf(c)->isSharedFile());
  EXPECT_FALSE(rowOf(c)->iconRequiresShadow());
  EXPECT_EQ(inbox->unreadCount(), 2);

  // Two read and one unread in the same turn.
  rowOf(a)->markReadWithUndoManager(undoManager);
  rowOf(b)->markReadWithUndoManager(undoManager);
  rowOf(c)->markUnreadWithUndoManager(undoManager);
  ASSERT_TRUE(finished("MXKUpdateSharedLinksRequest", 1));
  ASSERT_EQ(performer->count("MXKUpdateSharedLinksRequest"), 1u);
  auto update = performer->sentOf<MXKUpdateSharedLinksRequest>().back();
  ASSERT_EQ(update->links()->size(), 3u);
  EXPECT_EQ(undoManager->undoActionName(), "Change Read Status");
  EXPECT_FALSE(rowOf(a)->isUnread());
  EXPECT_TRUE(rowOf(c)->isUnread());
  EXPECT_EQ(inbox->unreadCount(), 1);

  // Undo: one request with the states swapped; the redo keeps the name.
  undoManager->undo();
  ASSERT_TRUE(finished("MXKUpdateSharedLinksRequest", 2));
  EXPECT_TRUE(rowOf(a)->isUnread());
  EXPECT_FALSE(rowOf(c)->isUnread());
  EXPECT_EQ(inbox->unreadCount(), 2);
  EXPECT_EQ(undoManager->redoActionName(), "Change Read Status");
  undoManager->redo();
  ASSERT_TRUE(finished("MXKUpdateSharedLinksRequest", 3));
  EXPECT_EQ(inbox->unreadCount(), 1);

  // Read then unread in one turn: one request, the link unread.
  rowOf(a)->markReadWithUndoManager(undoManager);
  rowOf(b)->markUnreadWithUndoManager(undoManager);
  rowOf(b)->markReadWithUndoManager(undoManager);
  rowOf(b)->markUnreadWithUndoManager(undoManager);
  ASSERT_TRUE(finished("MXKUpdateSharedLinksRequest", 4));
  EXPECT_EQ(undoManager->undoActionName(), "Change Read Status");
  EXPECT_TRUE(rowOf(b)->isUnread());

  // Toggling: a mixed selection marks only the unread read ("Mark as
  // Read"); an all-read one marks all unread; an empty one does nothing.
  inbox->toggleReadStatusForItemsWithUndoManager({rowOf(a), rowOf(b)}, undoManager);
  ASSERT_TRUE(finished("MXKUpdateSharedLinksRequest", 5));
  EXPECT_EQ(undoManager->undoActionName(), "Mark as Read");
  EXPECT_EQ(performer->sentOf<MXKUpdateSharedLinksRequest>().back()->links()->size(), 1u);
  inbox->toggleReadStatusForItemsWithUndoManager({rowOf(a), rowOf(b)}, undoManager);
  ASSERT_TRUE(finished("MXKUpdateSharedLinksRequest", 6));
  EXPECT_EQ(undoManager->undoActionName(), "Mark as Unread");
  EXPECT_TRUE(rowOf(a)->isUnread() && rowOf(b)->isUnread());
  inbox->toggleReadStatusForItemsWithUndoManager({}, undoManager);
  EXPECT_TRUE(idle());
  EXPECT_EQ(performer->count("MXKUpdateSharedLinksRequest"), 6u);
}

TEST_F(LVMInboxTest, RefusedRequestsPutTheRowsBackAndWithdrawTheirUndoSteps) {
  PFLogCapture log{PFLogLevel::Error};
  const PFDate now = PFDate::now();
  auto ali = member("ali", "Ali");
  auto a = link("ali", "A", now), b = link("ali", "B", now);
  ali->setSharedLinks(std::vector{a, b});
  members->setClassMembers({ali});
  makeInbox();
  EXPECT_TRUE(idle());
  ASSERT_EQ(inbox->rows().size(), 2u);
  auto first = inbox->rows()[0], second = inbox->rows()[1];

  // A refused update: the flag is what the daemon still has, no undo step.
  performer->refused = {"MXKUpdateSharedLinksRequest", "MXKTrashSharedLinksRequest", "MXKOpenSharedLinkRequest"};
  std::vector<bool> unreadSeen;
  auto seen = first->addObserver("unread", 0, [&](const PFKeyValueChange& change) {
    if (!change.isPrior) unreadSeen.push_back(first->isUnread());
  });
  first->markReadWithUndoManager(undoManager);
  ASSERT_TRUE(waitFor([&] { return unreadSeen.size() == 2; }));
  EXPECT_EQ(unreadSeen, (std::vector<bool>{false, true})) << "shown read at once, then as the daemon has it";
  EXPECT_EQ(inbox->unreadCount(), 2);
  EXPECT_TRUE(idle());
  EXPECT_FALSE(undoManager->canUndo());

  // A refused trash: the row comes back and the undo step goes.
  inbox->deleteItemsWithUndoManager({second}, undoManager);
  EXPECT_EQ(undoManager->undoActionName(), "Delete Shared Item");
  EXPECT_TRUE(idle());
  ASSERT_TRUE(waitFor([&] { return inbox->rows().size() == 2 && PFRunMainLoopUntilIdle(); }));
  EXPECT_FALSE(undoManager->canUndo());

  // A refused open leaves the row unread and hands the error on.
  PFErrorRef openError;
  bool ended = false;
  first->openItemWithCompletion([&](PFErrorRef error) {
    openError = error;
    ended = true;
  });
  ASSERT_TRUE(waitFor([&] { return ended; }));
  EXPECT_NE(openError, nullptr);
  EXPECT_TRUE(idle());
  EXPECT_TRUE(first->isUnread());
  EXPECT_EQ(performer->count("MXKUpdateSharedLinksRequest"), 1u);
  EXPECT_TRUE(log.contains("Update links operation failed"));
  EXPECT_TRUE(log.contains("Trash links operation failed"));
  EXPECT_TRUE(log.contains("Failed to open link"));

  // Without an undo manager a delete goes for good at once, never hidden.
  performer->refused.clear();
  first->deleteItemWithUndoManager(nullptr);
  EXPECT_EQ(performer->count("MXKDeleteSharedLinksRequest"), 1u);
  EXPECT_TRUE(idle());
  EXPECT_EQ(inbox->rows().size(), 2u);
  // A refused delete at the end of the class says so.
  performer->refused = {"MXKDeleteSharedLinksRequest"};
  std::optional<bool> deleted;
  inbox->deleteSharedItemsWithCompletion([&](bool success) { deleted = success; });
  ASSERT_TRUE(waitFor([&] { return deleted.has_value(); }));
  EXPECT_FALSE(*deleted);
}

TEST_F(LVMInboxTest, TheElapsedTimesRefreshAsOftenAsTheNewestItemNeeds) {
  const PFDate now = PFDate::now();
  auto ali = member("ali", "Ali");
  auto old = link("ali", "Old", now.dateByAddingTimeInterval(-7200));
  auto undated = std::make_shared<MXKSharedLink>();
  undated->setIdentifier(PFUUID::UUID());
  undated->setStudentIdentifier(std::string("ali"));
  undated->setCourseIdentifier(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 7));
  undated->setDisplayName(std::string("Undated"));
  ali->setSharedLinks(std::vector{undated});
  members->setClassMembers({ali});
  makeInbox();
  EXPECT_TRUE(idle());
  ASSERT_EQ(inbox->rows().size(), 1u);
  EXPECT_EQ(inbox->rows()[0]->localizedElapsedTime(), "");
  EXPECT_EQ(inbox->dateUpdateInterval(), 0) << "an undated item starts no timer";

  ali->setSharedLinks(std::vector{undated, old});
  EXPECT_TRUE(idle());
  EXPECT_EQ(inbox->dateUpdateInterval(), 300);
  EXPECT_EQ(inbox->rows()[0]->localizedElapsedTime(), "2 hours ago");

  // A new item: refreshed at once and every second.
  auto fresh = link("ali", "Fresh", now);
  ali->setSharedLinks(std::vector{undated, old, fresh});
  EXPECT_TRUE(idle());
  EXPECT_EQ(inbox->dateUpdateInterval(), 1);
  EXPECT_EQ(inbox->rows()[0]->localizedElapsedTime(), "Just now");
  clock.advance(1.0);
  EXPECT_TRUE(idle());
  EXPECT_EQ(inbox->dateUpdateInterval(), 1) << "the timer goes on";
}

TEST_F(LVMInboxTest, RowsOfOneItemShareItsPreviewAndACopyStartsWithoutDelegateOrAvatar) {
  const std::string path = PFHomeDirectory() + "/PreviewImage";
  ASSERT_TRUE(writeOnePixelPreview(path));
  auto shared = link("s1", "Poster", PFDate::now());
  shared->setPreviewImageURL(PFURL::fileURLWithPath(path));
  auto row = LVMConcreteInboxItemViewModel::initWithSharedLinkStudentName(shared, "Sam");
  EXPECT_TRUE(row->iconRequiresBorder());
  ASSERT_TRUE(waitFor([&] { return row->icon() != nullptr; })) << "read off the main thread";
  // Another row of the same item is answered from the cache at once.
  auto again = LVMConcreteInboxItemViewModel::initWithSharedLinkStudentName(shared->copy(), "Sam");
  EXPECT_EQ(again->icon(), row->icon());

  // The sender's name: the description follows it, once per change.
  std::size_t descriptionChanges = 0;
  auto watch = row->addObserver("localizedShareActionDescription", 0,
                                [&](const PFKeyValueChange& change) { descriptionChanges += !change.isPrior; });
  row->setStudentName("Samantha");
  row->setStudentName("Samantha");
  EXPECT_EQ(row->localizedShareActionDescription(), "Samantha shared a link");
  EXPECT_EQ(descriptionChanges, 1u);

  row->setFaceholeImage(row->icon());
  auto copy = row->copy();
  EXPECT_EQ(copy->sharedLink(), row->sharedLink());
  EXPECT_EQ(copy->senderDisplayName(), "Samantha");
  EXPECT_EQ(copy->avatar(), nullptr);
  EXPECT_TRUE(copy->delegate().expired());
  // Without a delegate the row's actions do nothing.
  copy->markReadWithUndoManager(undoManager);
  EXPECT_TRUE(idle());
  EXPECT_TRUE(copy->isUnread());
  EXPECT_TRUE(copy->openingApplications().empty()) << "the workspace names no applications";
}

// The toolbar button bound to the inbox: a turn that brings or takes rows
// and changes the unread count announces each of its values once, and a
// row read by the teacher moves the badge.
TEST_F(LVMInboxTest, TheInboxButtonsKeysAnswerAndAnnounceOncePerTurn) {
  const PFDate ten = PFDate::now().dateByAddingTimeInterval(-3600);
  auto ali = member("ali", "Ali");
  auto poster = link("ali", "Poster", ten), essay = link("ali", "Essay", ten.dateByAddingTimeInterval(60));
  ali->setSharedLinks(std::vector{poster, essay});
  makeInbox();
  ASSERT_TRUE(idle());

  const std::set<std::string> badge = {"unreadCount", "title", "itemCountText", "wantsAttention"};
  auto with = [&](std::set<std::string> keys) {
    keys.insert(badge.begin(), badge.end());
    return keys;
  };
  using Inbox = LVMConcreteInboxViewModel;
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteInboxViewModel",
      [&]() -> PFObservable& { return *inbox; },
      Inbox::observableKeys(),
      {
          {"inboxItemViewModels", [&] { return lvm_observableValue(inbox->inboxItemViewModels()); }},
          {"unreadCount", [&] { return PFValue(inbox->unreadCount()); }},
          {"title", [&] { return PFValue(inbox->title()); }},
          {"itemCountText", [&] { return PFValue(inbox->itemCountText()); }},
          {"wantsAttention", [&] { return PFValue(inbox->wantsAttention()); }},
          {"shouldEnableInboxButton", [&] { return PFValue(inbox->shouldEnableInboxButton()); }},
      },
      {
          {"a student with two links joins", {"inboxItemViewModels", "unreadCount"},
           [&] {
             members->setClassMembers({ali});
             ASSERT_TRUE(idle());
             ASSERT_EQ(inbox->rows().size(), 2u);
           },
           with({"shouldEnableInboxButton"}), {}, {"inboxItemViewModels"}},
          {"the teacher reads one", {"unreadCount"},
           [&] {
             poster->setRead(true);
             for (const auto& row : inbox->rows()) row->linkDidChange();
             ASSERT_EQ(inbox->unreadCount(), 1);
           },
           badge},
          {"the student leaves", {"inboxItemViewModels", "unreadCount"},
           [&] {
             members->setClassMembers({});
             ASSERT_TRUE(idle());
             ASSERT_TRUE(inbox->rows().empty());
           },
           with({"shouldEnableInboxButton"}), {}, {"inboxItemViewModels"}},
      },
  });
  EXPECT_EQ(inbox->title(), "Inbox");
  EXPECT_EQ(inbox->itemCountText(), "");
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

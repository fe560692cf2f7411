// The vocabulary of teacher actions: properties by identifier, the items the
// factories make, and the batches over members (who is sent what, who fails
// or succeeds at once without reaching the daemon).

#include <gtest/gtest.h>

#include "MentorixKit/client/MXKActionIdentifiers.h"
#include "MentorixKit/client/MXKActionItem.h"
#include "MentorixKit/client/MXKActionProperties.h"
#include "MentorixKit/client/MXKNonStrscanStrings.h"
#include "MentorixKit/client/MXKRequestTexts.h"
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"
#include "MentorixKit/client/MXKUnassignUserRequest.h"
#include "MentorixKit/client/tests/MXKActionTestSupport.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"
#include "platform/lessonarykit/requests/LSKHideAppsRequest.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"

namespace {
using mxk_action_test::makeMember;
using mxk_action_test::MemberState;
using mxk_action_test::RecordingPerformer;

// The test framework builds a new fixture object for each test, so the performer starts empty
// every time. Within one test its records pile up, and a test that makes several batches has to
// clear them in between.
class ActionItemTest : public mxk_client_test::ClientTest {
 protected:
  std::shared_ptr<RecordingPerformer> performer = std::make_shared<RecordingPerformer>();
};

// A task for a member carries a pair request that names the student and the device, and the
// request meant for the device sits inside it. Null comes back both when the task's request is no
// pair and when the pair holds nothing, so a test that casts the result has to check the cast
// before using it.
std::shared_ptr<KXTTaskRequest> wrappedRequestOfTask(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto pair = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(operation->request());
  return pair ? pair->remoteRequest() : nullptr;
}

TEST_F(ActionItemTest, PropertiesTableAndTheUnknownEntry) {
  const auto& table = MXKActionProperties::propertiesByIdentifier();
  // The exact size is pinned, so adding or removing an action means changing this number as well.
  EXPECT_EQ(table.size(), 24u);
  EXPECT_EQ(table.count("DisplayMode"), 0u);
  // Three kinds of miss: an identifier that has properties but is kept out of the table, an empty
  // one, and an invented one. All of them give the same usable "Unknown" entry instead of null, so
  // a caller can read the result without checking it.
  for (const char* identifier : {"DisplayMode", "", "NoSuchAction"}) {
    auto properties = MXKActionProperties::propertiesForIdentifier(identifier);
    EXPECT_EQ(properties->identifier(), "Unknown") << identifier;
    EXPECT_EQ(properties->systemImageName(), "questionmark.app.dashed");
  }
  auto lock = MXKActionProperties::propertiesForIdentifier("Lock");
  EXPECT_EQ(lock->nounForm(), MXKNonStrscanStrings::strings().lockNoun());
  EXPECT_EQ(lock->verbForm(), "Lock");
  EXPECT_EQ(lock->systemImageName(), "lock");
  // ResetPassword is the entry whose forms differ: the verb is the short "Password", while the
  // noun and the executable verb both read "Reset Password". Mixing up the verb with either of the
  // others would show here, where "Lock" could hide it.
  auto reset = MXKActionProperties::propertiesForIdentifier("ResetPassword");
  EXPECT_EQ(reset->nounForm(), "Reset Password");
  EXPECT_EQ(reset->verbForm(), "Password");
  EXPECT_EQ(reset->executableVerbForm(), "Reset Password");
  EXPECT_EQ(MXKActionProperties::propertiesForIdentifier("Remove")->nounForm(), "Remove Students");
  // The display modes come from makers of their own, which is why this one keeps its "DisplayMode"
  // identifier although looking up the same word above ended at "Unknown".
  EXPECT_EQ(MXKActionProperties::screensDisplayMode()->identifier(), "DisplayMode");
  EXPECT_EQ(MXKActionProperties::studentsDisplayMode()->systemImageName(), "circle.grid.2x2");
  // Built once: the same object each time.
  EXPECT_EQ(MXKActionProperties::propertiesForIdentifier("Mute"), MXKActionProperties::propertiesForIdentifier("Mute"));

  // Keys are derived from the selector: each capital starts a new word, words are joined by
  // underscores and everything is upper case. A key without a text comes back as itself, so a
  // missing string is visible on screen and does not turn into an empty label.
  EXPECT_EQ(MXKNonStrscanStrings::keyForSelector("unlockExecutableVerb"), "UNLOCK_EXECUTABLE_VERB");
  EXPECT_EQ(MXKNonStrscanStrings::strings().removeGroupButtonTitle(), "Remove Group");
  EXPECT_EQ(MXKNonStrscanStrings::strings().stringForKey("NOT_A_KEY"), "NOT_A_KEY");
}

TEST_F(ActionItemTest, GenericMakersAndFactoriesWithoutMembers) {
  // An identifier outside the table still gives an item, built on the "Unknown" properties and
  // with the default flags: enabled, selectable, not destructive.
  auto unknown = MXKActionItem::itemWithIdentifier("Frobnicate");
  EXPECT_EQ(unknown->identifier(), "Unknown");
  EXPECT_TRUE(unknown->isEnabled());
  EXPECT_TRUE(unknown->isSelectable());
  EXPECT_FALSE(unknown->isDestructive());

  // Invite and assign are checked as opposites: a view shown full screen has no disclosure
  // indicator, and one that discloses is not full screen.
  auto invite = MXKActionItem::inviteStudentsItem();
  EXPECT_EQ(invite->storyBoardName(), "LSStudentInvitationView");
  EXPECT_TRUE(invite->presentFullScreen());
  EXPECT_FALSE(invite->showsDisclosureIndicator());
  auto assign = MXKActionItem::assignItem();
  EXPECT_TRUE(assign->showsDisclosureIndicator());
  EXPECT_FALSE(assign->presentFullScreen());
  EXPECT_EQ(assign->buttonTitle(), "Assign");

  // An empty batch is enough, because the test only asks whether the item holds this very object.
  auto batch = std::make_shared<KXTBatchRemoteTaskOperation>(std::vector<std::shared_ptr<KXTRemoteTaskOperation>>{});
  auto share = MXKActionItem::shareItem(batch);
  // An item made from a batch already has its work, so it names no action and discloses nothing.
  // The sharing item below has the action "sharing" instead, and with it the indicator.
  EXPECT_FALSE(share->action().has_value());
  EXPECT_FALSE(share->showsDisclosureIndicator());
  EXPECT_EQ(share->operation(), batch);
  EXPECT_EQ(MXKActionItem::sharingItem()->action(), "sharing");
  EXPECT_TRUE(MXKActionItem::sharingItem()->showsDisclosureIndicator());
  EXPECT_TRUE(MXKActionItem::endClassItem()->isDestructive());
  EXPECT_TRUE(MXKActionItem::stopBeamcastItem()->isSelected());
  EXPECT_EQ(MXKActionItem::screensDisplayModeItem()->identifier(), "Unknown") << "display modes are not in the table";

  // The group number 41 is followed from the course identifier into the request the item carries.
  auto course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 41);
  auto unassign = std::dynamic_pointer_cast<MXKUnassignUserRequest>(
      MXKActionItem::unassignItemWithCourseIdentifier(course)->request());
  ASSERT_NE(unassign, nullptr);
  EXPECT_EQ(unassign->groupID(), 41);

  // For these identifiers the maker for class members answers null, unlike itemWithIdentifier,
  // which falls back to "Unknown". The empty member list is not the cause: "Unlock" with the same
  // empty list gives an item just below.
  for (const char* none : {"Unassign", "Share", "More", "Cancel", "DisplayMode", "Nothing"})
    EXPECT_EQ(MXKActionItem::itemWithIdentifierMentorixNameClassMembersRequestPerformer(none, "T", {}, performer),
              nullptr)
        << none;
  auto unlock = MXKActionItem::itemWithIdentifierMentorixNameClassMembersRequestPerformer("Unlock", "T", {}, performer);
  ASSERT_NE(unlock, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<LSKUnlockRequest>(unlock->request()), nullptr);
  // Without members there is nobody to make tasks for, so the item keeps the bare request and has
  // no operation. Code that takes such an item must not assume a batch is there.
  EXPECT_EQ(unlock->operation(), nullptr);
  auto logOut = MXKActionItem::itemWithIdentifierMentorixNameClassMembersRequestPerformer("LogOut", "T", {}, performer);
  EXPECT_NE(std::dynamic_pointer_cast<LSKLogOutUserRequest>(logOut->request()), nullptr);
  EXPECT_EQ(MXKActionItem::itemWithIdentifierMentorixNameClassMembersRequestPerformer("Screens", "T", {}, performer)
                ->action(),
            "viewScreen");

  class SelectionRecorder : public MXKActionItemDelegate {
   public:
    void actionItemDidSelect(const std::shared_ptr<MXKActionItem>& item) override { selected.push_back(item); }
    std::vector<std::shared_ptr<MXKActionItem>> selected;
  };
  // The recorder is held in a local until the test ends, so the check does not depend on whether
  // the item keeps its delegate alive.
  auto recorder = std::make_shared<SelectionRecorder>();
  auto more = MXKActionItem::moreItem();
  more->setDelegate(recorder);
  // The delegate is told during the call itself: the next line reads the record without running
  // the main loop first.
  more->select();
  EXPECT_EQ(recorder->selected, std::vector<std::shared_ptr<MXKActionItem>>{more});
}

TEST_F(ActionItemTest, LockBatchSendsOnlyToThoseItCanLock) {
  // This member is both remote and locked already (lockState 3), so two rules apply to it at once.
  // The error expected further down shows that the remote rule is asked first; with the order
  // reversed this task would succeed.
  auto remoteLocked = makeMember([](MemberState& s) { s.student = "remote"; s.device = "d1"; s.remote = true; s.lockState = 3; });
  auto nearLocked = makeMember([](MemberState& s) { s.student = "locked"; s.device = "d2"; s.lockState = 3; });
  auto deskon = makeMember([](MemberState& s) { s.student = "desk"; s.device = "d3"; s.platform = 2; });
  // Making the item already asks the performer for its tasks, so the requests can be checked
  // before the batch runs.
  auto item = MXKActionItem::lockItemWithMentorixNameClassMembersRequestPerformer(
      std::string("Ms. Quill"), {remoteLocked, nearLocked, deskon}, performer);
  ASSERT_NE(item->operation(), nullptr);
  const auto& tasks = item->operation()->remoteTaskOperations();
  // Each member has a task at its own position, including the two that are never sent anything.
  // That is what lets the checks below use tasks[0] to tasks[2] for the members in the order
  // given.
  ASSERT_EQ(tasks.size(), 3u);
  ASSERT_EQ(performer->requests.size(), 1u) << "only the Deskon reaches the performer";
  // The performer's own operation goes into the batch as it is, with no second task around it.
  EXPECT_EQ(tasks[2], performer->operations.front());
  auto sent = std::dynamic_pointer_cast<LSKLockRequest>(wrappedRequestOfTask(tasks[2]));
  ASSERT_NE(sent, nullptr);
  // The label is written per device: platform 2 gives the word "Deskon", and the teacher's name is
  // put in as passed.
  EXPECT_EQ(sent->lockedByLabel(), "This Deskon has been locked by Ms. Quill");
  EXPECT_EQ(std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(tasks[2]->request())
                ->studentDevicePairIdentifier()
                ->deviceIdentifier(),
            std::optional<std::string>("d3"));

  mxk_action_test::runBatch(item->operation());
  // The assertion stops the test here if there is no error, since the following lines dereference
  // it.
  ASSERT_NE(tasks[0]->error(), nullptr);
  EXPECT_TRUE(tasks[0]->error()->isErrorWithDomainCode(MXKErrorDomain, 47)) << "remote comes before locked";
  EXPECT_EQ(tasks[0]->error()->localizedDescription(), "Locking requires proximity");
  // The task's error is also attached to its request, as the same object, and the request counts
  // as not retryable, since sending it again would not bring the device any nearer.
  EXPECT_EQ(mxk_customError(*tasks[0]->request()), tasks[0]->error());
  EXPECT_FALSE(mxk_isRetryable(*tasks[0]->request()));
  EXPECT_EQ(tasks[1]->error(), nullptr) << "already locked: done at once";
  EXPECT_EQ(mxk_failedRemoteOperations(*item->operation()).size(), 1u);
  // The texts are asked of one request standing for the batch, together with the batch itself.
  // They count differently: here the success text says 3, the size of the batch, although one task
  // failed, and the failure text says 1, the failed task alone.
  auto representative = mxk_remoteRequest(*item->operation());
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*representative, *item->operation(), 3),
            "Locked 3 devices");
  EXPECT_EQ(mxk_localizedFailureDescriptionForBatchOperationPlatformOptions(*representative, *item->operation(), 3),
            "Failed to lock 1 device");
}

TEST_F(ActionItemTest, MuteHideConnectAndDisconnectBatches) {
  // Remote and muted at once, for the same reason as in the lock test: the proximity error has to
  // win over "nothing to do".
  auto remote = makeMember([](MemberState& s) { s.student = "remote"; s.device = "d1"; s.remote = true; s.muted = true; });
  auto muted = makeMember([](MemberState& s) { s.student = "muted"; s.device = "d2"; s.muted = true; });
  auto loud = makeMember([](MemberState& s) { s.student = "loud"; s.device = "d3"; });
  // Three members, three outcomes: the remote one fails, the muted one succeeds at once, and only
  // the loud one is sent a request.
  auto mute = MXKActionItem::muteItemWithClassMembersRequestPerformer({remote, muted, loud}, performer);
  mxk_action_test::runBatch(mute->operation());
  const auto& muteTasks = mute->operation()->remoteTaskOperations();
  ASSERT_EQ(muteTasks.size(), 3u);
  EXPECT_EQ(muteTasks[0]->error()->localizedDescription(), "Muting requires proximity");
  EXPECT_EQ(muteTasks[1]->error(), nullptr);
  ASSERT_EQ(performer->requests.size(), 1u);
  auto volume = std::dynamic_pointer_cast<LSKSetVolumeRequest>(wrappedRequestOfTask(muteTasks[2]));
  ASSERT_NE(volume, nullptr);
  // Muting has no request of its own here; it is sent as a volume of zero.
  EXPECT_EQ(volume->volume(), 0.0);

  // Only the requests are cleared, so the counts that follow start at zero. The performer's
  // operations keep the earlier tasks, and operations.front() would still be the one from the mute
  // batch.
  performer->requests.clear();
  // The offline member has no device and so no version to judge, and its request is sent anyway.
  // Of the two online ones, 12.0 is refused with code 34 and 13.0 is sent, which makes two
  // requests for three tasks.
  auto offlineOld = makeMember([](MemberState& s) { s.student = "offline"; s.device = std::nullopt; });
  auto onlineOld = makeMember([](MemberState& s) { s.student = "old"; s.device = "d4"; s.systemVersion = std::string("12.0"); });
  auto onlineNew = makeMember([](MemberState& s) { s.student = "new"; s.device = "d5"; s.systemVersion = std::string("13.0"); });
  auto hide = MXKActionItem::hideAppsItemWithClassMembersRequestPerformer({offlineOld, onlineOld, onlineNew}, performer);
  mxk_action_test::runBatch(hide->operation());
  const auto& hideTasks = hide->operation()->remoteTaskOperations();
  ASSERT_EQ(hideTasks.size(), 3u);
  EXPECT_EQ(performer->requests.size(), 2u) << "the offline member and the capable one";
  ASSERT_NE(hideTasks[1]->error(), nullptr);
  EXPECT_TRUE(hideTasks[1]->error()->isErrorWithDomainCode(MXKErrorDomain, 34));
  EXPECT_TRUE(wrappedRequestOfTask(hideTasks[2])->handlesNotifications());

  performer->requests.clear();
  // Only a member who is offline and has an account can be invited. The second lacks the account
  // and the third is online, and neither gets a failing task: they are left out, so three members
  // give a batch of one.
  auto withAccount = makeMember([](MemberState& s) { s.student = "a"; s.device = std::nullopt; s.vorelID = std::string("a@school.example"); });
  auto withoutAccount = makeMember([](MemberState& s) { s.student = "b"; s.device = std::nullopt; });
  auto onlineAccount = makeMember([](MemberState& s) { s.student = "c"; s.device = "d6"; s.vorelID = std::string("c@school.example"); });
  auto connect = MXKActionItem::connectItemWithClassMembersRequestPerformer({withAccount, withoutAccount, onlineAccount},
                                                                           performer);
  ASSERT_EQ(connect->operation()->remoteTaskOperations().size(), 1u);
  // The invitation names the student by account and is not wrapped in a pair, so the recorded
  // request is cast directly.
  auto invite = std::dynamic_pointer_cast<MXKRemoteInviteRequest>(performer->requests.front());
  ASSERT_NE(invite, nullptr);
  EXPECT_EQ(invite->studentVorelID(), "a@school.example");
  // With nobody to invite the item still has its batch, only an empty one, so the operation can be
  // dereferenced.
  EXPECT_TRUE(MXKActionItem::connectItemWithClassMembersRequestPerformer({withoutAccount, onlineAccount}, performer)
                  ->operation()
                  ->remoteTaskOperations()
                  .empty());

  // Without this the front request would still be the invitation, and the cast below would give
  // null.
  performer->requests.clear();
  // The local member is left out of the batch altogether. The remote one is addressed by its
  // device identifier, again without a pair around the request.
  auto disconnect = MXKActionItem::disconnectItemWithClassMembersRequestPerformer({remote, loud}, performer);
  ASSERT_EQ(disconnect->operation()->remoteTaskOperations().size(), 1u);
  auto request = std::dynamic_pointer_cast<MXKDisconnectDeviceRequest>(performer->requests.front());
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->deviceIdentifier(), "d1");
}

TEST_F(ActionItemTest, TargetFilters) {
  auto online = makeMember([](MemberState& s) { s.student = "on"; s.device = "d1"; });
  auto authorizing = makeMember([](MemberState& s) { s.student = "auth"; s.device = "d2"; s.authorizing = true; });
  auto offline = makeMember([](MemberState& s) { s.student = "off"; s.device = std::nullopt; });
  // Each row checks the filter twice, by its text and by what it selects, so the two cannot drift
  // apart unnoticed.
  struct Row {
    const char* identifier;
    std::string format;
    std::array<bool, 3> selects;  // online, authorizing, offline
  };
  // The authorizing member has a device and counts as online. Connect and ResetPassword therefore
  // drop it at "isOnline == NO", while for Lock it passes the online half and fails on
  // "isAuthorizing == NO". The offline member is the reverse case: chosen by the first two,
  // refused by Lock.
  for (const Row& row : std::vector<Row>{{"Connect", "isOnline == NO && isAuthorizing == NO", {false, false, true}},
                                        {"ResetPassword", "isOnline == NO", {false, false, true}},
                                        {"Lock", "isOnline == YES && isAuthorizing == NO", {true, false, false}}}) {
    auto filter = MXKActionItem::targetFilterPredicateForActionIdentifier(row.identifier);
    EXPECT_EQ(filter.format, row.format);
    EXPECT_EQ(filter(*online), row.selects[0]) << row.identifier;
    EXPECT_EQ(filter(*authorizing), row.selects[1]) << row.identifier;
    EXPECT_EQ(filter(*offline), row.selects[2]) << row.identifier;
  }
}

}  // namespace

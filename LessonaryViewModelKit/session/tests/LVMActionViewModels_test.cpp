// The action base's members, platform mix and filtered copies; the log-out
// action's members; and the confirmation alerts' texts, each naming exactly
// the students it acts on.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteDestructiveAlertViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteUnassignDevicesActionViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMDeviceCommandActionViewModels.h"
#include "MentorixKit/client/MXKUnassignUserRequest.h"
#include "LessonaryViewModelKit/session/alerts/LVMClassAlertViewModels.h"
#include "LessonaryViewModelKit/session/alerts/LVMConcreteUnenrollAlertsViewModel.h"
#include "LessonaryViewModelKit/session/alerts/LVMStudentActionAlertViewModels.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKNonStrscanStrings.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"

namespace action_view_models_test {

// The name doubles as student identifier, given name and display name, so a test can compare
// identifiers and alert texts with the same string. The defaults give an online member on platform
// 1 with a shared device and login state 0. With online false no device is attached, so platform,
// authorizing, loginState and shared then have no effect.
MXKClassMemberRef makeMember(const std::string& name, std::int64_t platform = 1, bool online = true,
                             bool authorizing = false, std::int64_t loginState = 0, bool shared = true,
                             bool requestingUnenroll = false, std::string deviceName = "") {
  // Name "a" yields device "device-a", so members with different names get different devices.
  // Passing a device name lets one student appear on two devices, as "ava-1" and "ava-2" do in the
  // unenroll test.
  if (deviceName.empty()) deviceName = "device-" + name;
  auto member = MXKClassMember::initWithStudentIdentifier(name);
  member->setStudentDevicePairIdentifier(std::make_shared<MXKStudentDevicePairIdentifier>(name, deviceName));
  auto student = std::make_shared<MXKStudent>(name);
  student->setGivenName(name);
  student->setDisplayName(name);
  student->setRequestingUnenroll(requestingUnenroll);
  member->updateWithStudent(*student);
  // A member counts as offline in these tests simply because it never received a device.
  if (online) {
    auto device = std::make_shared<MXKDevice>(deviceName);
    device->setPlatform(platform);
    device->setLockState(1);
    device->setLoginState(loginState);
    device->setEphemeralMultiUser(shared);
    device->setAuthorizing(authorizing);
    member->updateWithDevice(device);
  }
  return member;
}

// Keeps list order and duplicates, so comparing the result checks which members were kept and in
// what order.
std::vector<std::string> namesOf(const std::vector<MXKClassMemberRef>& members) {
  std::vector<std::string> names;
  for (const auto& member : members) names.push_back(member->studentIdentifier());
  return names;
}

TEST(LVMActionViewModelTest, KeepsOnlineMembersAndTellsTheirPlatformMix) {
  struct Row {
    std::vector<MXKClassMemberRef> members;
    LVMActionPlatform platform;
  };
  // Platform 1 alone expects Slatex and 2 alone Deskon. Platform 0 alone expects None, yet 0
  // beside 1 expects Mixed, so a member with platform 0 still counts when the mix is taken.
  const std::vector<Row> rows{
      {{}, LVMActionPlatform::None},
      {{makeMember("a", 1), makeMember("b", 1)}, LVMActionPlatform::Slatex},
      {{makeMember("a", 2)}, LVMActionPlatform::Deskon},
      {{makeMember("a", 1), makeMember("b", 2), makeMember("c", 1)}, LVMActionPlatform::Mixed},
      {{makeMember("a", 0)}, LVMActionPlatform::None},
      {{makeMember("a", 0), makeMember("b", 1)}, LVMActionPlatform::Mixed},
      // Offline and authorizing members are dropped before the mix is taken.
      {{makeMember("a", 1), makeMember("b", 2, false), makeMember("c", 2, true, true)}, LVMActionPlatform::Slatex},
      {{makeMember("a", 2, false), makeMember("b", 1, true, true)}, LVMActionPlatform::None},
  };
  for (const auto& row : rows) {
    // The unlock action serves here to exercise the member filter and the platform mix that the
    // actions share.
    LVMConcreteUnlockActionViewModel unlock(nullptr, row.members);
    EXPECT_EQ(unlock.platform(), row.platform) << row.members.size() << " members";
  }
}

TEST(LVMActionViewModelTest, AFilteredCopyKeepsTheOrderAndTheExtraArguments) {
  // The names are deliberately out of alphabetical order: filtering to platform 1 must give c, b,
  // while a sorted result would give b, c.
  std::vector<MXKClassMemberRef> members{makeMember("c", 1), makeMember("a", 2), makeMember("b", 1)};
  LVMConcreteLockActionViewModel lock(nullptr, members, std::string("Ms. Quill"), nullptr);
  // The cast checks that the filtered copy is still a lock action and gives access to
  // mentorixName(), which shows that the extra constructor argument was carried over.
  auto slatex = std::dynamic_pointer_cast<LVMConcreteLockActionViewModel>(lock.viewModelFilteredToPlatform(1));
  ASSERT_NE(slatex, nullptr);
  EXPECT_EQ(namesOf(slatex->classMembers()), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(slatex->platform(), LVMActionPlatform::Slatex);
  EXPECT_EQ(slatex->mentorixName(), "Ms. Quill");
  // No member is on platform 3, and the expected answer is null rather than an action with an
  // empty member list. Callers have to check for it.
  EXPECT_EQ(lock.viewModelFilteredToPlatform(3), nullptr);
  EXPECT_EQ(lock.title(), MXKNonStrscanStrings::strings().lockNoun());

  // The only member is offline, so the action starts out empty. It still has its button titles,
  // but finishing is disabled and each platform filter gives null, including 0.
  LVMConcreteUnlockActionViewModel offline(nullptr, {makeMember("x", 1, false)});
  EXPECT_TRUE(offline.classMembers().empty());
  for (std::int64_t platform : {0, 1, 2}) EXPECT_EQ(offline.viewModelFilteredToPlatform(platform), nullptr);
  EXPECT_EQ(offline.finishButtonTitle(), "Done");
  EXPECT_EQ(offline.cancelButtonTitle(), "Cancel");
  EXPECT_FALSE(offline.isFinishButtonEnabled());

  // The member list is the one used above and all three are online, so an empty class is not the
  // reason why request() is null here.
  LVMConcreteShareActionViewModel share(nullptr, members, nullptr, {}, nullptr);
  EXPECT_EQ(share.title(), "Sharing");
  EXPECT_EQ(share.request(), nullptr);
}

TEST(LVMActionViewModelTest, LoggingOutTakesOnlyStudentsLoggedInOnSharedDevices) {
  // Members b and c each differ from a in one argument: b has login state 3, c is on a device that
  // is not shared. Either difference alone must drop the member, which leaves only a.
  LVMConcreteLogoutActionViewModel logout({makeMember("a", 1, true, false, 0, true),
                                           makeMember("b", 1, true, false, 3, true),
                                           makeMember("c", 1, true, false, 0, false)});
  EXPECT_EQ(namesOf(logout.classMembers()), std::vector<std::string>{"a"});
  // With exactly one member the title uses the student's name; the empty action below falls back
  // to a count, "0 students".
  EXPECT_EQ(logout.confirmationAlertViewModel()->title(), "Are you sure you want to log out a?");
  auto request = logout.request();
  ASSERT_NE(std::dynamic_pointer_cast<LSKLogOutUserRequest>(request), nullptr);
  EXPECT_TRUE(request->handlesNotifications());

  LVMConcreteLogoutActionViewModel nobody({makeMember("b", 1, true, false, 3, true)});
  EXPECT_TRUE(nobody.classMembers().empty());
  EXPECT_EQ(nobody.confirmationAlertViewModel()->title(), "Are you sure you want to log out 0 students?");
  EXPECT_EQ(nobody.confirmationAlertViewModel()->firstButtonTitle(), "Log Out");
}

TEST(LVMActionViewModelTest, UnassigningSendsNothingToStudentsLoggedInOrOffline) {
  // Login state works the other way round from logging out: state 3 on a shared device is kept and
  // state 0 is dropped. Member c falls out as offline and d because its device is not shared, so
  // only a remains.
  LVMConcreteUnassignDevicesActionViewModel unassign(
      nullptr, {makeMember("a", 1, true, false, 3, true), makeMember("b", 1, true, false, 0, true),
                makeMember("c", 1, false), makeMember("d", 1, true, false, 3, false)});
  EXPECT_EQ(namesOf(unassign.classMembers()), std::vector<std::string>{"a"});
  // The title stays plural although a single member is left.
  EXPECT_EQ(unassign.title(), "Unassign Slatexes");
  EXPECT_TRUE(unassign.isFinishButtonEnabled());
  auto request = std::dynamic_pointer_cast<MXKUnassignUserRequest>(unassign.request());
  ASSERT_NE(request, nullptr);
  EXPECT_TRUE(request->handlesNotifications());
}

TEST(LVMStudentActionAlertsTest, RemoveAndDisconnectNameTheStudentsOrTheirGroup) {
  LVMConcreteRemoveStudentsAlertViewModel one({"Ava Cole"});
  EXPECT_EQ(one.title(), "Remove Ava Cole");
  EXPECT_EQ(one.subtitle(), "Are you sure you want to remove Ava Cole from this class?");
  EXPECT_EQ(one.firstButtonTitle(), MXKNonStrscanStrings::strings().removeStudentsFromClassButtonTitle());
  // An empty list takes the same wording as several students, with a plural title and a count of
  // 0.
  LVMConcreteRemoveStudentsAlertViewModel none({});
  EXPECT_EQ(none.title(), "Remove Students");
  EXPECT_EQ(none.subtitle(), "Are you sure you want to remove 0 students from this class?");

  auto group = std::make_shared<MXKTeacherCreatedGroup>(nullptr);
  group->setGroupName(std::string("Reds"));
  // The group holds identifiers while the alerts receive names, and the expected texts follow the
  // two sizes: 3 names against 3 identifiers reads "all students in Reds", 2 against 3 reads "2 of
  // 3 students".
  group->setStudentIdentifiers({"a", "b", "c"});
  LVMConcreteDisconnectStudentsAlertViewModel whole({"A", "B", "C"}, group);
  EXPECT_EQ(whole.title(), "Disconnect Students");
  EXPECT_EQ(whole.subtitle(), "Are you sure you want to disconnect all students in Reds?");
  LVMConcreteDisconnectStudentsAlertViewModel part({"A", "B"}, group);
  EXPECT_EQ(part.subtitle(), "Are you sure you want to disconnect 2 of 3 students in this group?");
  // A single name takes precedence over the group: the text names the student and speaks of the
  // class, not "1 of 3".
  LVMConcreteDisconnectStudentsAlertViewModel single({"A"}, group);
  EXPECT_EQ(single.title(), "Disconnect A");
  EXPECT_EQ(single.subtitle(), "Are you sure you want to disconnect A from this class?");
  LVMConcreteDisconnectStudentsAlertViewModel loose({"A", "B"}, nullptr);
  EXPECT_EQ(loose.subtitle(), "Are you sure you want to disconnect 2 students from this class?");
}

TEST(LVMDestructiveAlertTest, WrapsAnAlertWithItsOwnCancelAndRunsEachAnswerEveryTime) {
  auto group = std::make_shared<LVMConcreteDeleteGroupAlertViewModel>("Reds");
  int confirmed = 0;
  // The action captures the counter by reference, so the original alert and its copy add to the
  // same number.
  LVMConcreteDestructiveAlertViewModel alert(group, [&] { ++confirmed; });
  EXPECT_EQ(alert.title(), "Are you sure you want to remove the group “Reds”?");
  EXPECT_EQ(alert.subtitle(), "This action cannot be undone.");
  EXPECT_EQ(alert.firstButtonTitle(), MXKNonStrscanStrings::strings().removeGroupButtonTitle());
  EXPECT_EQ(alert.secondButtonTitle(), "Cancel");
  // Cancelling first must neither count as a confirmation nor use up the alert: the two
  // confirmations that follow still bring the counter to 2.
  alert.userDidCancelAction();
  alert.userDidConfirmAction();
  alert.userDidConfirmAction();
  EXPECT_EQ(confirmed, 2);
  auto copy = std::dynamic_pointer_cast<LVMConcreteDestructiveAlertViewModel>(alert.copyObject());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), &alert);
  // The copy is a new object around the same wrapped alert, and it keeps the action too, so
  // confirming it raises the counter from 2 to 3.
  EXPECT_EQ(copy->alertViewModel(), group);
  copy->userDidConfirmAction();
  EXPECT_EQ(confirmed, 3);

  // The second title of the wrapped alert is not used, and no action is fine.
  LVMConcreteDestructiveAlertViewModel bare(std::make_shared<LVMConcreteEndClassSessionAlertViewModel>(), nullptr);
  EXPECT_EQ(bare.title(), "Do you want to quit Lessonary?");
  EXPECT_EQ(bare.firstButtonTitle(), "End Class and Quit");
  // Both answers must be harmless when the action is null.
  bare.userDidConfirmAction();
  bare.userDidCancelAction();
}

// The class's members as the class session controller hands them out.
class MemberList : public PFObject, public PFObservable, public MXKClassMemberProviding {
 public:
  std::vector<MXKClassMemberRef> classMembers() const override { return members_; }
  // Assigning through setValueAnnouncing under the key "classMembers" lets observers learn of the
  // change; writing to members_ directly would bypass them.
  void setMembers(std::vector<MXKClassMemberRef> members) { setValueAnnouncing("classMembers", members_, std::move(members)); }

 private:
  std::vector<MXKClassMemberRef> members_;
};

// Records what it was asked to send; every operation succeeds at once.
class RecordingUnenrollPerformer : public MXKUnenrollRequestPerformingProtocol {
 public:
  std::shared_ptr<KXTRemoteTaskOperation> operationToDeleteClassMembers(const std::vector<MXKClassMemberRef>& members) override {
    // Each entry is a verb and a member count, so comparing the whole log checks the order of the
    // requests as well as their size.
    log.push_back("delete " + std::to_string(members.size()));
    deleteOperation = KXTRemoteTaskOperation::invalidRemoteTaskWithRequest(std::make_shared<KXTTaskRequest>(), MXKKXTError(503));
    return deleteOperation;
  }
  std::shared_ptr<KXTBatchRemoteTaskOperation> operationToLeaveControlGroupForClassMembers(
      const std::vector<MXKClassMemberRef>& members) override {
    log.push_back("leave " + std::to_string(members.size()));
    // The batch has no child operations, so it has no remote work to wait for.
    leaveOperation = std::make_shared<KXTBatchRemoteTaskOperation>(std::vector<std::shared_ptr<KXTRemoteTaskOperation>>{});
    return leaveOperation;
  }
  std::shared_ptr<KXTBatchRemoteTaskOperation> operationToDenyUnenrollRequestForClassMembers(
      const std::vector<MXKClassMemberRef>& members) override {
    // The deny operation is not stored, because the test checks only the log entry.
    log.push_back("deny " + std::to_string(members.size()));
    return std::make_shared<KXTBatchRemoteTaskOperation>(std::vector<std::shared_ptr<KXTRemoteTaskOperation>>{});
  }
  std::vector<std::string> log;
  // Both stored operations are null until the matching request is made, and each new request
  // replaces the previous one.
  std::shared_ptr<KXTRemoteTaskOperation> deleteOperation;
  std::shared_ptr<KXTBatchRemoteTaskOperation> leaveOperation;
};

// The student's record says whether the student asks to leave.
void setRequesting(const MXKClassMemberRef& member, bool requesting) {
  auto student = std::make_shared<MXKStudent>(member->studentIdentifier());
  student->setGivenName(member->studentIdentifier());
  student->setDisplayName(member->studentIdentifier());
  student->setRequestingUnenroll(requesting);
  member->updateWithStudent(*student);
}

TEST(LVMUnenrollAlertsTest, OneAlertPerStudentAcceptedOnEveryDeviceAndKeptWithoutASecondAlert) {
  auto list = std::make_shared<MemberList>();
  auto performer = std::make_shared<RecordingUnenrollPerformer>();
  // Ava asks on both her devices; Leo does not ask.
  auto avaTablet = makeMember("ava", 1, true, false, 0, true, true, "ava-1");
  auto avaDesktop = makeMember("ava", 2, true, false, 0, true, true, "ava-2");
  auto leo = makeMember("leo");
  // The members are set before the alerts view model is made, so requests already standing at that
  // moment must produce alerts too.
  list->setMembers({avaTablet, avaDesktop, leo});
  auto alerts = LVMConcreteUnenrollAlertsViewModel::make(list, performer);
  // Ava's two members share one student identifier and give one alert. The check is fatal because
  // front() on an empty vector would be undefined.
  ASSERT_EQ(alerts->alertViewModels().size(), 1u);
  auto alert = alerts->alertViewModels().front();
  EXPECT_EQ(alert->studentIdentifier(), "ava");
  EXPECT_EQ(alert->alertIdentifier(), "ava_MXKUserNotificationActionUnenrollRequestIdentifier");
  EXPECT_EQ(alert->firstButtonTitle(), "Keep");

  // Leo asks, then withdraws before the teacher answers: his alert goes.
  setRequesting(leo, true);
  ASSERT_EQ(alerts->alertViewModels().size(), 2u);
  setRequesting(leo, false);
  ASSERT_EQ(alerts->alertViewModels().size(), 1u);

  // The alert disappears right away, before the delete has finished. Both requests cover Ava's two
  // devices, hence "leave 2" followed by "delete 2".
  alert->accept();
  EXPECT_TRUE(alerts->alertViewModels().empty());
  EXPECT_EQ(performer->log, (std::vector<std::string>{"leave 2", "delete 2"}));
  // The delete finishes only as the main loop runs, so the test pumps the loop instead of checking
  // at once.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return performer->deleteOperation->isFinished(); }));
  EXPECT_TRUE(performer->leaveOperation->isFinished()) << "the devices leave before the student is deleted";

  // Keep: no second alert while the device still reports the request; a
  // new request after it stopped makes a new alert.
  setRequesting(leo, true);
  ASSERT_EQ(alerts->alertViewModels().size(), 1u);
  alerts->alertViewModels().front()->deny();
  EXPECT_EQ(performer->log.back(), "deny 1");
  // Setting the flag to true again without a false in between counts as the request already
  // denied, so no alert comes back.
  setRequesting(leo, true);
  EXPECT_TRUE(alerts->alertViewModels().empty());
  // Withdrawing the request ends the suppression, so the next true is treated as new and gives one
  // alert again.
  setRequesting(leo, false);
  setRequesting(leo, true);
  EXPECT_EQ(alerts->alertViewModels().size(), 1u);
}

}  // namespace action_view_models_test

// The students, connected-devices, invited-members and shared-links
// controllers and the operation undo configuration, against a fake daemon.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKFetchSharedLinksResultObject.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKConnectedDevicesController.h"
#include "MentorixKit/client/MXKInvitedClassMembersController.h"
#include "MentorixKit/client/MXKOperationUndoConfiguration.h"
#include "MentorixKit/client/MXKSharedLinksController.h"
#include "MentorixKit/client/MXKStudentsController.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/LSKError.h"

namespace member_controllers_test {

using mxk_client_test::FakeDaemon;
using mxk_client_test::FakeTask;

// Students the fake daemon knows, answered for the identifiers asked for.
void answerStudents(FakeTask& task, const std::vector<std::string>& known) {
  auto request = task.requestAs<MXKFetchStudentsRequest>();
  std::map<std::string, std::shared_ptr<MXKStudent>> students;
  for (const auto& identifier : known) {
    const auto& wanted = request->studentIdentifiers();
    // A request without a list gets every known student. An identifier the daemon does not know is
    // left out of the answer and raises no error, which the invited members test relies on.
    if (wanted && std::find(wanted->begin(), wanted->end(), identifier) == wanted->end()) continue;
    auto student = std::make_shared<MXKStudent>(identifier);
    student->setGivenName("Given " + identifier);
    students[identifier] = student;
  }
  auto result = std::make_shared<MXKFetchStudentsResultObject>();
  result->setStudentsByIdentifier(std::move(students));
  task.endOperationWithResultObject(result);
}

// Sorted, so that comparisons do not depend on the order in which the controller keeps its
// students.
std::vector<std::string> identifiersOf(const std::vector<std::shared_ptr<MXKStudent>>& students) {
  std::vector<std::string> identifiers;
  for (const auto& student : students) identifiers.push_back(student->studentIdentifier());
  std::sort(identifiers.begin(), identifiers.end());
  return identifiers;
}

using MemberControllersTest = mxk_client_test::ClientTest;

TEST_F(MemberControllersTest, StudentsFollowTheListAndTheDaemon) {
  auto daemon = FakeDaemon::make();
  std::vector<std::string> known{"a", "b", "c"};
  // The daemon keeps weak references to its tasks; these strong ones keep the unanswered tasks
  // alive until the test ends them.
  std::vector<std::shared_ptr<FakeTask>> held;
  bool hold = false;
  daemon->handlers["MXKFetchStudentsRequest"] = [&](FakeTask& task) {
    // Returning without ending the task leaves the request in flight. push_back returns void, so
    // it can be returned from this handler.
    if (hold) return held.push_back(task.sharedAs<FakeTask>());
    answerStudents(task, known);
  };
  auto proxy = daemon->connectProxy();
  auto controller = MXKStudentsController::initWithDaemonProxy(proxy);
  barrier(proxy);
  EXPECT_TRUE(controller->students().empty()) << "an empty list asks for nobody";
  // Creating the controller sends one fetch even while its list is empty.
  EXPECT_EQ(daemon->count("MXKFetchStudentsRequest"), 1u);
  // An empty list equals the one the controller starts with, so this is no change.
  controller->setStudentIdentifiers(std::vector<std::string>{});
  barrier(proxy);
  EXPECT_EQ(daemon->count("MXKFetchStudentsRequest"), 1u) << "the same list fetches nothing";

  controller->setStudentIdentifiers(std::vector<std::string>{"a", "b"});
  ASSERT_TRUE(runUntil([&] { return controller->students().size() == 2; }));
  // Dropping a student narrows at once, before the answer comes.
  hold = true;
  controller->setStudentIdentifiers(std::vector<std::string>{"b"});
  // Read before the run loop turns again and with answers held back, so the narrowing can come
  // from the setter alone.
  EXPECT_EQ(identifiersOf(controller->students()), std::vector<std::string>{"b"});
  // Narrowing still asks the daemon for the remaining student; that request is the first one held.
  ASSERT_TRUE(runUntil([&] { return held.size() == 1; }));

  // A newer fetch supersedes the one in flight: the old answer is ignored.
  daemon->post(MXKStudentsDidChangeNotificationName);
  ASSERT_TRUE(runUntil([&] { return held.size() == 2; }));
  known = {"b"};
  answerStudents(*held[1], known);
  ASSERT_TRUE(runUntil([&] { return controller->students().size() == 1; }));
  known = {"a", "b", "c"};
  // The old task may have ended when the newer fetch replaced it, and a finished task must not be
  // ended again.
  if (!held[0]->isFinished()) answerStudents(*held[0], known);
  barrier(proxy);
  EXPECT_EQ(identifiersOf(controller->students()), std::vector<std::string>{"b"});

  // Fewer students after an update: applied and logged; a failure empties the list.
  hold = false;
  // Created ahead of the updates below so that both log messages fall within its lifetime.
  PFLogCapture capture;
  // No list lifts the restriction, so all three known students come back.
  controller->setStudentIdentifiers(std::nullopt);
  ASSERT_TRUE(runUntil([&] { return controller->students().size() == 3; }));
  known = {"a"};
  // A change of courses makes the controller fetch its students again, just as a change of
  // students does.
  daemon->post(MXKCoursesDidChangeNotificationName);
  ASSERT_TRUE(runUntil([&] { return controller->students().size() == 1; }));
  // Three students before and one after gives the 2 in the message.
  EXPECT_TRUE(capture.contains("There are 2 fewer students after the update"));
  // Each task holds its own copy of its handler, so replacing the entry affects later requests and
  // not one already being served.
  daemon->handlers["MXKFetchStudentsRequest"] = [](FakeTask& task) {
    task.endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter));
  };
  daemon->post(MXKStudentsDidChangeNotificationName);
  ASSERT_TRUE(runUntil([&] { return controller->students().empty(); }));
  EXPECT_TRUE(capture.contains("Failed to fetch students"));
}

// The lock state serves as a version mark: it tells an updated record from the earlier one with
// the same identifier.
MXKDeviceRef deviceNamed(const std::string& identifier, std::int64_t lockState) {
  auto device = std::make_shared<MXKDevice>(identifier);
  device->setLockState(lockState);
  return device;
}

TEST_F(MemberControllersTest, ConnectedDevicesAreUpdatedIncrementally) {
  auto daemon = FakeDaemon::make();
  std::map<std::string, MXKDeviceRef> devices{{"d1", deviceNamed("d1", 1)}, {"d2", deviceNamed("d2", 1)}};
  bool fail = false;
  std::vector<MXKStringList> asked;
  daemon->handlers["MXKFetchDevicesRequest"] = [&](FakeTask& task) {
    if (fail) return task.endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter));
    auto request = task.requestAs<MXKFetchDevicesRequest>();
    // Placed after the failure check, so a failed request leaves no entry and asked.back() is the
    // last request that was answered.
    asked.push_back(request->deviceIdentifiers());
    std::vector<MXKDeviceRef> answer;
    for (const auto& [identifier, device] : devices)
      if (!request->deviceIdentifiers() ||
          std::find(request->deviceIdentifiers()->begin(), request->deviceIdentifiers()->end(), identifier) !=
              request->deviceIdentifiers()->end())
        answer.push_back(device);
    auto result = std::make_shared<MXKFetchDevicesResultObject>();
    result->setConnectedDevices(std::move(answer));
    task.endOperationWithResultObject(result);
  };
  auto proxy = daemon->connectProxy();
  auto controller = MXKConnectedDevicesController::initWithDaemonProxy(proxy);
  ASSERT_TRUE(runUntil([&] { return controller->connectedDevices().size() == 2; }));
  EXPECT_FALSE(asked.front().has_value()) << "unrestricted: every device";

  // Only removals: applied without a request.
  const std::size_t before = daemon->requestClasses.size();
  // d2 stays in the daemon's map, so a fetch would bring it back. Its disappearance shows that the
  // removal was taken from the notification itself.
  daemon->post(MXKConnectedDevicesDidChangeNotificationName,
               {{MXKUpdatedDeviceIdentifiersUserInfoKey, PFValue(PFValue::Array{})},
                {MXKRemovedDeviceIdentifiersUserInfoKey, PFValue::array({PFValue("d2")})}});
  ASSERT_TRUE(runUntil([&] { return controller->connectedDevices().size() == 1; }));
  barrier(proxy);
  // One more request is the barrier's own; a fetch by the controller would have made it two.
  EXPECT_EQ(daemon->requestClasses.size(), before + 1) << "only the barrier went out";

  // Updates fetch exactly those devices, and apply the removals with them.
  devices["d1"] = deviceNamed("d1", 3);
  devices["d3"] = deviceNamed("d3", 1);
  daemon->post(MXKConnectedDevicesDidChangeNotificationName,
               {{MXKUpdatedDeviceIdentifiersUserInfoKey, PFValue::array({PFValue("d1"), PFValue("d3")})},
                {MXKRemovedDeviceIdentifiersUserInfoKey, PFValue(PFValue::Array{})}});
  // The controller held d1 alone, so the count reaches 2 when d3 arrives in the same answer that
  // replaces d1.
  ASSERT_TRUE(runUntil([&] { return controller->connectedDevices().size() == 2; }));
  EXPECT_EQ(asked.back(), (MXKStringList{{"d1", "d3"}}));
  // State 3 shows that the new record of d1 took effect, where the old one had 1.
  EXPECT_EQ(controller->deviceWithIdentifier("d1")->lockState(), 3);

  // A failed update removes nothing either.
  fail = true;
  // Names an update of d1, which will fail, together with a removal of d3, to show that the
  // removal waits for the fetch to succeed.
  daemon->post(MXKConnectedDevicesDidChangeNotificationName,
               {{MXKUpdatedDeviceIdentifiersUserInfoKey, PFValue::array({PFValue("d1")})},
                {MXKRemovedDeviceIdentifiersUserInfoKey, PFValue::array({PFValue("d3")})}});
  // A failed update changes nothing that could be waited for, so the test makes a round trip
  // instead.
  barrier(proxy);
  EXPECT_NE(controller->deviceWithIdentifier("d3"), nullptr);

  // Narrowing the list drops the others at once.
  fail = false;
  controller->setDeviceIdentifiers(std::vector<std::string>{"d3"});
  // Checked without turning the run loop: d1 goes when the list is set, not when an answer
  // arrives.
  EXPECT_EQ(controller->connectedDevices().size(), 1u);
  EXPECT_NE(controller->deviceWithIdentifier("d3"), nullptr);

  // Requests on devices are wrapped per device.
  auto batch = controller->operationToPerformRequestOnDevices(std::make_shared<MXKFetchDevicesRequest>(),
                                                              controller->connectedDevices());
  ASSERT_NE(batch, nullptr);
}

TEST_F(MemberControllersTest, InvitedMembersKeepTheirPlaces) {
  auto daemon = FakeDaemon::make();
  // The daemon knows four students, and "newcomer", used at the end, is not among them.
  daemon->handlers["MXKFetchStudentsRequest"] = [](FakeTask& task) { answerStudents(task, {"a", "b", "c", "d"}); };
  auto proxy = daemon->connectProxy();
  auto invited = MXKInvitedClassMembersController::initWithDaemonProxy(proxy);
  invited->setInvitedStudentIdentifiers(std::vector<std::string>{"c", "a"});
  // The members come at once, their records with the fetch.
  ASSERT_EQ(invited->classMembers().size(), 2u);
  ASSERT_TRUE(runUntil([&] { return invited->classMembers()[0]->givenName().has_value(); }));
  auto first = invited->classMembers();
  // Each name is compared with the member's own identifier, so the check holds whichever of c and
  // a comes first.
  EXPECT_EQ(first[0]->givenName(), "Given " + first[0]->studentIdentifier());
  // Members in this list carry no proxy, even though the controller itself has one.
  EXPECT_EQ(first[0]->daemonProxy(), nullptr);

  invited->setInvitedStudentIdentifiers(std::vector<std::string>{"c", "a", "d"});
  ASSERT_TRUE(runUntil([&] { return invited->classMembers().size() == 3; }));
  auto second = invited->classMembers();
  // Pointer equality: the controller reuses its member objects, so whoever holds one keeps seeing
  // the current state.
  EXPECT_EQ(second[0], first[0]);
  EXPECT_EQ(second[1], first[1]);
  EXPECT_EQ(second[2]->studentIdentifier(), "d") << "a newcomer is appended";

  // The list names d before a, but a already stands ahead of d. With c gone the members become a,
  // d: existing places win over the order of the list.
  invited->setInvitedStudentIdentifiers(std::vector<std::string>{"d", "a"});
  ASSERT_TRUE(runUntil([&] { return invited->classMembers().size() == 2; }));
  auto third = invited->classMembers();
  std::vector<std::string> order;
  for (const auto& member : third) order.push_back(member->studentIdentifier());
  EXPECT_EQ(order[1], "d");
  // d moves up from index 2 to index 1 and is still the same object.
  EXPECT_EQ(third[1], second[2]);

  // A student the catalog does not know yet (one answering an invitation)
  // is waiting all the same, without a record.
  invited->setInvitedStudentIdentifiers(std::vector<std::string>{"d", "newcomer"});
  ASSERT_TRUE(runUntil([&] { return invited->classMembers().size() == 2; }));
  // a drops out, d moves to the front, and the unknown student is appended at index 1.
  EXPECT_EQ(invited->classMembers()[1]->studentIdentifier(), "newcomer");
  // The size was already 2 before the fetch answered, so the loop runs until idle to let the
  // answer, which holds d alone, do its work.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(invited->classMembers().size(), 2u) << "the fetch that finds no record keeps the member";
}

// Each call builds a separate object even for an identifier already in use, so a pointer
// comparison can tell a link updated in place from one that was replaced.
MXKSharedLinkRef link(const PFUUID& identifier, const std::string& student, bool read) {
  return std::make_shared<MXKSharedLink>(identifier, std::make_shared<FWFControlGroupIdentifier>(PFUUID(), 1), student,
                                         PFDate(0), "Page", "Page", MXKSharedLinkFileTypeURL,
                                         PFURL::URLWithString("https://example.org/"), std::nullopt, read, std::nullopt);
}

TEST_F(MemberControllersTest, SharedLinksKeepTheirObjects) {
  auto daemon = FakeDaemon::make();
  const PFUUID one = PFUUID::UUID(), two = PFUUID::UUID(), three = PFUUID::UUID();
  std::map<PFUUID, MXKSharedLinkRef> onDaemon{{one, link(one, "s1", false)}, {two, link(two, "s2", false)}};
  std::vector<MXKUUIDSet> asked;
  daemon->handlers["MXKFetchSharedLinksRequest"] = [&](FakeTask& task) {
    auto request = task.requestAs<MXKFetchSharedLinksRequest>();
    asked.push_back(request->linkIdentifiers());
    std::vector<MXKSharedLinkRef> links;
    for (const auto& [identifier, value] : onDaemon)
      if (!request->linkIdentifiers() || request->linkIdentifiers()->contains(identifier)) links.push_back(value);
    auto result = std::make_shared<MXKFetchSharedLinksResultObject>();
    result->setLinks(std::move(links));
    task.endOperationWithResultObject(result);
  };
  auto proxy = daemon->connectProxy();
  auto controller = MXKSharedLinksController::initWithDaemonProxy(proxy);
  ASSERT_TRUE(runUntil([&] { return controller->links().size() == 2; }));
  // Looks through the controller's links afresh on each call and returns null when the identifier
  // is absent.
  auto objectOf = [&](const PFUUID& identifier) -> MXKSharedLinkRef {
    for (const auto& l : controller->links())
      if (l->identifier() == identifier) return l;
    return nullptr;
  };
  // These pointers are taken before any update and are the reference for the identity checks that
  // follow.
  auto firstObject = objectOf(one), secondObject = objectOf(two);

  // An update fetches that link only; the other stays the same object.
  onDaemon[one] = link(one, "s1", true);
  // The daemon now has a third link, but the notification below does not name it, so the
  // controller must not pick it up yet.
  onDaemon[three] = link(three, "s3", false);
  daemon->post(MXKDidUpdateSharedLinksNotificationName,
               {{MXKSharedLinkIdentifiersUserInfoKey, PFValue::array({PFValue(one)})}});
  // Waits on the pointer taken earlier, not on a new lookup, so it succeeds only if the controller
  // copies the new read state into its existing object.
  ASSERT_TRUE(runUntil([&] { return firstObject->isRead(); }));
  EXPECT_EQ(asked.back(), (MXKUUIDSet{{one}}));
  EXPECT_EQ(objectOf(one), firstObject);
  EXPECT_EQ(objectOf(two), secondObject);
  EXPECT_EQ(controller->links().size(), 2u);

  // A deletion drops it at once, without a request.
  const std::size_t fetchesBefore = daemon->count("MXKFetchSharedLinksRequest");
  // The link is still in the daemon's map, so a full fetch here would return it; the drop has to
  // come from the notification.
  daemon->post(MXKDidDeleteSharedLinksNotificationName,
               {{MXKSharedLinkIdentifiersUserInfoKey, PFValue::array({PFValue(two)})}});
  ASSERT_TRUE(runUntil([&] { return controller->links().size() == 1; }));
  EXPECT_EQ(daemon->count("MXKFetchSharedLinksRequest"), fetchesBefore);

  // After a reconnection the full list is the truth: the deleted one stays gone, a new one comes.
  onDaemon.erase(two);
  // Called directly because the connection was not broken in this test. It makes the controller
  // fetch without a restriction.
  controller->daemonProxyDidConnect();
  // The controller held one link, so a size of 2 means that the third, which was never announced,
  // has come in with the full list.
  ASSERT_TRUE(runUntil([&] { return controller->links().size() == 2; }));
  EXPECT_EQ(objectOf(one), firstObject);
  EXPECT_NE(objectOf(three), nullptr);
}

TEST_F(MemberControllersTest, UndoConfigurationRegistersAndAborts) {
  auto undoManager = std::make_shared<PFUndoManager>();
  // Without grouping by event the test opens and closes each group itself, and a step can be
  // undone at once without a turn of the run loop.
  undoManager->setGroupsByEvent(false);
  auto target = std::make_shared<PFObject>();
  int undone = 0, aborted = 0;
  {
    auto configuration = std::make_shared<MXKOperationUndoConfiguration>(
        undoManager, "Mark as Read", target,
        [&](const std::shared_ptr<PFObject>& t, MXKOperationUndoConfiguration&) { undone += t == target; },
        [&](const std::shared_ptr<PFObject>& t, MXKOperationUndoConfiguration&) { aborted += t == target; });
    undoManager->beginUndoGrouping();
    // Registration has to fall inside an open group, because the manager no longer opens one by
    // itself.
    configuration->registerUndo();
    undoManager->endUndoGrouping();
    EXPECT_TRUE(undoManager->canUndo());
    EXPECT_EQ(undoManager->undoActionName(), "Mark as Read");
    undoManager->undo();
    EXPECT_EQ(undone, 1);
    // Aborting after the undo ran still calls the abort handler, once.
    configuration->abort();
    EXPECT_EQ(aborted, 1);
  }
  // The scope has released the configuration, and its release would abort it had abort() not been
  // called already.
  EXPECT_EQ(aborted, 1) << "released after an abort: no second abort";
  {
    // No action name is given here, unlike in the first configuration.
    auto configuration = std::make_shared<MXKOperationUndoConfiguration>(
        undoManager, std::nullopt, target, [&](const std::shared_ptr<PFObject>&, MXKOperationUndoConfiguration&) {},
        [&](const std::shared_ptr<PFObject>&, MXKOperationUndoConfiguration&) { ++aborted; });
    undoManager->beginUndoGrouping();
    undoManager->setActionName("Current");
    // With no name of its own, the configuration leaves the name already set on the group alone,
    // hence "Current" below.
    configuration->registerUndo();
    undoManager->endUndoGrouping();
    EXPECT_EQ(undoManager->undoActionName(), "Current");
  }
  // The earlier abort made it 1 and this release adds one. It also shows that the registered undo
  // step does not keep the configuration alive, since the scope held the last owning reference.
  EXPECT_EQ(aborted, 2) << "releasing a configuration aborts it";
  // The first step was used up by undo() and the second was withdrawn on release, so the stack is
  // empty.
  EXPECT_FALSE(undoManager->canUndo()) << "and its undo step is gone";
}

}  // namespace member_controllers_test

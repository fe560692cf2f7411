// The groups of an open class as the class-session screen and its sidebar
// use them, over this process's real daemon and simulated students on the
// manual clock: new groups named and ranked and selected when the daemon's
// change comes, own groups reordered from the sidebar, the selection of an
// app group following its students, deletion, an update the daemon
// refuses, and the keys of a group, of the groups list, of a sidebar row and
// of the sidebar list and its sections following what they are made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMButtonViewModel.h"
#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupsViewModel.h"
#include "LessonaryViewModelKit/members/groups/LVMNewGroupEditorViewModel.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModel.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "LessonaryViewModelKit/members/sidebar/LVMConcreteClassSessionSidebarGroupsListViewModel.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/catalog/MXKTemplateImageProvider.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

namespace {

// The initializer runs the daemon's setup while the program's globals are made, before any test
// body starts. Nothing reads the constant itself, hence maybe_unused; it exists for the effect of
// the call.
[[maybe_unused]] const bool kGroupsRoadDaemonConfigured = mxk_configureTestDaemon();

// The daemon proxy, keeping what was asked of it; it can damage the next
// update requests (their group left out), as a faulty sender would.
class LVMRecordingRequestPerformer : public LSKRequestPerformingProtocol {
 public:
  explicit LVMRecordingRequestPerformer(std::shared_ptr<LSKRequestPerformingProtocol> performer)
      : performer_(std::move(performer)) {}
  // Keeps the request as the caller made it, even when a damaged one is passed on in its place.
  // The tests therefore read what the view models asked for, not what the daemon received.
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    requests.push_back(request);
    // Only update requests use up the counter, so creates and deletes sent in between pass through
    // whole and do not shift which update is damaged.
    if (damagedUpdates > 0 && std::dynamic_pointer_cast<MXKUpdateStudentGroupRequest>(request)) {
      --damagedUpdates;
      return performer_->operationForRequest(std::make_shared<MXKUpdateStudentGroupRequest>());
    }
    return performer_->operationForRequest(request);
  }
  // Picks the recorded requests of one type, in the order they were asked for. The tests rely on
  // that order when they take creates[1] or compare updates with rows by index.
  template <class T>
  std::vector<std::shared_ptr<T>> sent() const {
    std::vector<std::shared_ptr<T>> found;
    for (const auto& request : requests)
      if (auto typed = std::dynamic_pointer_cast<T>(request)) found.push_back(typed);
    return found;
  }
  std::vector<std::shared_ptr<KXTTaskRequest>> requests;
  // How many of the coming update requests lose their group. A reordering sends one update per
  // group, so refusing a swap of two groups takes 2.
  int damagedUpdates = 0;

 private:
  std::shared_ptr<LSKRequestPerformingProtocol> performer_;
};

// Builds a class of three simulated students and stacks the parts under test on it: the session
// controller, the member selection that watches it, and the groups view model that uses both and
// sends through the recorder. Changes travel from a view model through the recorder to the daemon
// and come back through the controller, so a test acts, checks what is shown at once, and then
// waits with waitWhileNotifying for the daemon's value. startClass has to run first, because the
// four members are null until then.
class LVMGroupsRoadTest : public LSAAppTest {
 protected:
  // An ASSERT that fails here leaves only this function, not the test that called it. Every test
  // therefore checks HasFatalFailure right after the call, before it touches members that may
  // still be null.
  void startClass() {
    ClassPlan plan{.folder = "groups-road", .courseName = "Biology", .devices = devicesOfProfiles(3)};
    plan.studentRecord = [](const std::string& identifier, std::size_t) {
      auto student = std::make_shared<MXKStudent>(identifier);
      // The given name is the part of the identifier before the slash. Without a slash, find
      // returns npos and substr takes the whole identifier.
      student->setGivenName(identifier.substr(0, identifier.find('/')));
      student->setFamilyName("Groups");
      return student;
    };
    controller = runClass(plan);
    if (HasFatalFailure()) return;
    // The counts in the tests rest on this state: three members online, the course known, and the
    // group of all students listing all three. Starting earlier would let late arrivals change
    // groups in the middle of a test.
    ASSERT_TRUE(waitWhileNotifying([&] {
      auto all = controller->groupWithIdentifier(MXKSmartStudentGroupAllGroupIdentifier);
      return onlineMembers() == 3 && controller->course() && all && all->studentIdentifiers().size() == 3;
    })) << controller->classMembers().size()
        << " members, " << onlineMembers() << " online";
    // The recorder wraps the daemon proxy and is given to the groups view model alone. Requests
    // that a test sends with perform go around it and are not recorded.
    performer = std::make_shared<LVMRecordingRequestPerformer>(proxy);
    selection = LVMClassMemberSelectionController::initWithSessionControllerObservesSelection(controller);
    groups = LVMConcreteGroupsViewModel::initWithClassSessionController(controller, selection, performer);
  }
  std::size_t onlineMembers() const {
    std::size_t online = 0;
    for (const auto& member : controller->classMembers()) online += member->isOnline() ? 1 : 0;
    return online;
  }
  // A teacher group made straight at the daemon, once the list shows it.
  LVMConcreteGroupViewModelRef addGroup(const std::string& name, std::int64_t rank,
                                        std::vector<std::string> studentIdentifiers = {}) {
    // Sent with perform and not through the recorder, so groups made as test setup do not show up
    // in sent(). The naming test counts on this: it finds two creates although it added a group
    // here before.
    auto create = std::make_shared<MXKCreateStudentGroupRequest>();
    create->setCourseIdentifier(courseIdentifier);
    create->setGroupName(name);
    create->setStudentIdentifiers(std::move(studentIdentifiers));
    create->setDisplayRank(rank);
    auto result = std::dynamic_pointer_cast<MXKCreateStudentGroupResultObject>(perform(create)->resultObject());
    EXPECT_TRUE(result && result->groupIdentifier());
    // The EXPECT above notes the failure but lets the function go on. Returning null here avoids
    // reading a missing identifier, and callers that need the group assert the result.
    if (!result || !result->groupIdentifier()) return nullptr;
    const std::string identifier = *result->groupIdentifier();
    // The answer to the request brings the identifier, but the groups view model learns of the
    // group from the daemon's change, which may come later. Only after this wait can the lookup
    // below find it.
    EXPECT_TRUE(waitWhileNotifying([&] { return groups->viewModelWithIdentifier(identifier) != nullptr; })) << name;
    return groups->viewModelWithIdentifier(identifier);
  }
  // Turns device numbers into student identifiers and keeps the given order, because the tests
  // compare the result with a group's identifiers as a vector, where order counts.
  std::vector<std::string> studentsOfDevices(std::initializer_list<std::size_t> devices) const {
    std::vector<std::string> identifiers;
    for (std::size_t device : devices) identifiers.push_back(students[device].studentIdentifier);
    return identifiers;
  }
  // Opens an app on one student's device as the teacher would, through the controller. It returns
  // once the request has finished, which says nothing about the app groups yet, so callers still
  // wait for the group they want to see.
  void openApp(std::size_t device, const std::string& bundleIdentifier) {
    MXKClassMemberRef member;
    for (const auto& candidate : controller->classMembers())
      if (candidate->deviceIdentifier() == students[device].device->identifier()) member = candidate;
    // Without a member for the device, the dereference below would have nothing to point to.
    ASSERT_TRUE(member);
    auto request = std::make_shared<LSKOpenAppRequest>();
    request->setBundleIdentifier(bundleIdentifier);
    auto operation = controller->operationToPerformRequestOnClassMember(request, *member);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    ASSERT_TRUE(waitWhileNotifying([&] { return operation->isFinished(); }));
    // An operation also counts as finished when it failed, so the error is checked separately.
    ASSERT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
  }
  // Null when no group stands for the app at the moment. App groups come and go with what the
  // students open, so the tests look them up again after each change instead of keeping a pointer.
  LVMConcreteGroupViewModelRef appGroupOf(const std::string& bundleIdentifier) const {
    for (const auto& viewModel : groups->viewModels())
      if (viewModel->isAppGroup() && viewModel->appBundleIdentifier() == bundleIdentifier) return viewModel;
    return nullptr;
  }
  // The titles in the order in which the section shows its rows, which is what a reordering
  // changes.
  std::vector<std::string> ownGroupNames(const LVMConcreteClassSessionSidebarGroupsListViewModel& list) const {
    std::vector<std::string> names;
    for (const auto& row : list.customGroupsSection()->groupItems()) names.push_back(row->title());
    return names;
  }

  std::shared_ptr<MXKClassSessionController> controller;
  std::shared_ptr<LVMRecordingRequestPerformer> performer;
  std::shared_ptr<LVMClassMemberSelectionController> selection;
  std::shared_ptr<LVMConcreteGroupsViewModel> groups;
};

}  // namespace

// Follows one create from the name offered, through the request, to the selection. The name
// "Group" is free at first; once a group has it, the next offer is "Group 2".
TEST_F(LVMGroupsRoadTest, ANewEmptyGroupGetsTheNextFreeNameAndRankAndIsSelectedWhenTheDaemonHasIt) {
  startClass();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(groups->selectedViewModel());
  EXPECT_TRUE(groups->selectedViewModel()->isDefaultGroup()) << "the class opens on All Students";
  EXPECT_EQ(groups->defaultNewGroupName(), "Group");
  ASSERT_TRUE(addGroup("Group", 0));
  EXPECT_EQ(groups->defaultNewGroupName(), "Group 2");

  // Lists and not flags, so that a completion that runs twice, or not at all, can be told from one
  // that runs once.
  std::vector<bool> first;
  std::vector<bool> second;
  groups->createNewEmptyGroupWithName("Never sent alone", [&](bool created) { first.push_back(created); });
  // Asked again before the first arrived: the first waiter hears no.
  const std::size_t listed = groups->viewModels().size();
  groups->createNewEmptyGroupWithName(groups->defaultNewGroupName(), [&](bool created) { second.push_back(created); });
  // The run loop has not turned since the second call, so the first waiter was told no inside that
  // call.
  EXPECT_EQ(first, std::vector<bool>{false});
  auto creates = performer->sent<MXKCreateStudentGroupRequest>();
  // Both creates went out. Asking again ends the first wait but does not take back the first
  // request.
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates[1]->groupName(), "Group 2");
  // The rank is the number of groups listed before the call. That list holds the default group as
  // well as the teacher's own, so the rank is larger than the count of own groups.
  EXPECT_EQ(creates[1]->displayRank(), static_cast<std::int64_t>(listed)) << "ranked after every listed group";
  EXPECT_EQ(creates[1]->studentIdentifiers(), std::vector<std::string>{});
  EXPECT_EQ(creates[1]->courseIdentifier()->stringValue(), courseIdentifier->stringValue());

  ASSERT_TRUE(waitWhileNotifying([&] { return !second.empty(); }));
  EXPECT_EQ(second, std::vector<bool>{true});
  // By the time the completion has said yes, the new group is already selected; nothing is waited
  // for in between.
  ASSERT_TRUE(groups->selectedViewModel());
  EXPECT_EQ(groups->selectedViewModel()->groupName(), "Group 2");
  EXPECT_TRUE(groups->selectedViewModel()->isTeacherCreatedGroup());
  ASSERT_TRUE(selection->selectedGroup());
  EXPECT_EQ(selection->selectedGroup()->groupIdentifier(), groups->selectedViewModel()->groupIdentifier())
      << "the member selection follows the selected group";
  // Gives a second run of the completion the time to happen before the count is checked.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(second.size(), 1u) << "the completion runs once";
}

// Drags the first own group to the end and checks three things in turn: the rows at once, the
// requests sent, and the order once the daemon's groups are back.
TEST_F(LVMGroupsRoadTest, ReorderingOwnGroupsInTheSidebarSendsEachItsNewRank) {
  startClass();
  if (HasFatalFailure()) return;
  // The ranks 0, 1 and 2 match the order of adding, so the list starts as Birds, Cells, Algae. The
  // different numbers of students let the test see that a move leaves them alone.
  ASSERT_TRUE(addGroup("Birds", 0, studentsOfDevices({0})));
  ASSERT_TRUE(addGroup("Cells", 1, studentsOfDevices({0, 1})));
  ASSERT_TRUE(addGroup("Algae", 2));
  auto list = LVMConcreteClassSessionSidebarGroupsListViewModel::viewModelWithGroupsViewModel(groups);
  ASSERT_EQ(ownGroupNames(*list), (std::vector<std::string>{"Birds", "Cells", "Algae"}));
  // Two tablets and a desktop, all nearby: tablets and desktops are shown
  // as a pair, a lone nearby group is not.
  std::vector<std::string> status;
  for (const auto& row : list->statusSection()->groupItems()) status.push_back(row->identifier());
  EXPECT_EQ(status, (std::vector<std::string>{"ALL", "TABRIX_DEVICES", "VARNIX_DEVICES"}));
  list->updateCourseName("Biology");
  EXPECT_EQ(list->statusSection()->title(), "Biology");
  // Row 1 is Cells, which was made with two students.
  EXPECT_EQ(list->customGroupsSection()->groupItems()[1]->sideDetailText(), "2");

  int sectionChanges = 0;
  auto token =
      list->customGroupsSection()->addObserver("groupItems", 0, [&](const PFKeyValueChange&) { ++sectionChanges; });
  // Empties the record so that the updates found below come from the move alone.
  performer->requests.clear();
  // The second index is the place the row has after the move: taking Birds out of Birds, Cells,
  // Algae and putting it at 2 gives Cells, Algae, Birds.
  list->moveGroupAtIndex(0, 2);
  EXPECT_EQ(ownGroupNames(*list), (std::vector<std::string>{"Cells", "Algae", "Birds"}));
  EXPECT_EQ(sectionChanges, 0) << "the view already shows the move";
  auto updates = performer->sent<MXKUpdateStudentGroupRequest>();
  // All three groups need an update, because each rank changes: Cells from 1 to 0, Algae from 2 to
  // 1 and Birds from 0 to 2.
  ASSERT_EQ(updates.size(), 3u);
  for (std::size_t index = 0; index < updates.size(); ++index) {
    EXPECT_EQ(updates[index]->group()->groupName(), ownGroupNames(*list)[index]);
    EXPECT_EQ(updates[index]->group()->displayRank().integerValue(), static_cast<std::int64_t>(index));
  }
  // The first update is for Cells, which still has its two students.
  EXPECT_EQ(updates[0]->group()->studentIdentifiers(), studentsOfDevices({0, 1})) << "only the rank changes";

  // The daemon's groups come back in the same order.
  ASSERT_TRUE(waitWhileNotifying([&] {
    // Waits for Birds to come back with rank 2, its new place. The end check comes first, because
    // the list may lack the group while it is being changed.
    auto birds = std::find_if(groups->viewModels().begin(), groups->viewModels().end(),
                              [](const auto& viewModel) { return viewModel->groupName() == "Birds"; });
    return birds != groups->viewModels().end() && (*birds)->studentGroup()->displayRank().integerValue() == 2;
  }));
  // A separate wait for the rows: the ranks come back group by group, so the sidebar may pass
  // through another order on its way.
  ASSERT_TRUE(waitWhileNotifying([&] {
    return ownGroupNames(*list) == std::vector<std::string>{"Cells", "Algae", "Birds"};
  }));
  // The observer writes to a local counter, so it is ended before that counter goes out of scope.
  token->cancel();
}

// Selects the app group of a single student, then lets that student open another app. The old
// group disappears with its only student, and the selection has to move to the group the student
// is in now.
TEST_F(LVMGroupsRoadTest, TheSelectionFollowsTheStudentsOfAnAppGroup) {
  startClass();
  if (HasFatalFailure()) return;
  // The third device is a desktop: its group is the app in front.
  openApp(2, "com.vorel.textedit");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitWhileNotifying([&] { return appGroupOf("com.vorel.textedit") != nullptr; }));
  groups->setSelectedViewModel(appGroupOf("com.vorel.textedit"));
  ASSERT_EQ(groups->selectedViewModel(), appGroupOf("com.vorel.textedit"));
  ASSERT_EQ(groups->classMemberViewModels().size(), 1u);
  // Another view model of the same group changes nothing.
  int selectionChanges = 0;
  auto token = groups->addObserver("selectedViewModel", 0, [&](const PFKeyValueChange&) { ++selectionChanges; });
  // The copy is another object for the same group. Since nothing is told, the selection must
  // compare groups and not pointers.
  groups->setSelectedViewModel(appGroupOf("com.vorel.textedit")->copy());
  EXPECT_EQ(selectionChanges, 0);

  // Apps with fewer students first.
  openApp(0, "com.vorel.notes");
  if (HasFatalFailure()) return;
  openApp(1, "com.vorel.notes");
  if (HasFatalFailure()) return;
  // The two students open the app one after the other, so the group may first appear with a count
  // of 1. Waiting for 2 makes the order checked below certain.
  ASSERT_TRUE(waitWhileNotifying(
      [&] { return appGroupOf("com.vorel.notes") && appGroupOf("com.vorel.notes")->groupCount() == 2; }));
  auto list = LVMConcreteClassSessionSidebarGroupsListViewModel::viewModelWithGroupsViewModel(groups);
  std::vector<std::string> apps;
  for (const auto& row : list->appsSection()->groupItems()) apps.push_back(row->title());
  ASSERT_EQ(apps.size(), 2u);
  // One student in the first app and two in the second, so the first app leads the section and row
  // 1 shows "2".
  EXPECT_EQ(apps[0], appGroupOf("com.vorel.textedit")->groupName());
  EXPECT_EQ(list->appsSection()->groupItems()[1]->sideDetailText(), "2");
  EXPECT_TRUE(list->rowWithIdentifier(appGroupOf("com.vorel.textedit")->groupIdentifier())->isSelected());

  // The student moves on to another app: the selection goes along.
  openApp(2, "com.vorel.webview");
  if (HasFatalFailure()) return;
  // Both halves are needed: the old group gone and the new one there. With only one of them the
  // change could still be half way.
  ASSERT_TRUE(waitWhileNotifying([&] { return !appGroupOf("com.vorel.textedit") && appGroupOf("com.vorel.webview"); }));
  ASSERT_TRUE(groups->selectedViewModel());
  EXPECT_EQ(groups->selectedViewModel()->appBundleIdentifier(), "com.vorel.webview");
  EXPECT_EQ(groups->classMemberViewModels().size(), 1u);
  EXPECT_EQ(selection->selectedGroup()->groupIdentifier(), groups->selectedViewModel()->groupIdentifier());
  // One change in all, although one group went and another came. The selection did not stop at All
  // Students in between, which would have told a second change.
  EXPECT_EQ(selectionChanges, 1);
  token->cancel();

  // While the list is edited the grid shows the whole class.
  groups->setEditing(true);
  // The selected group still has its one student; editing changes which members are shown, not the
  // selection. That is why the count falls back to 1 when editing ends.
  EXPECT_EQ(groups->classMemberViewModels().size(), 3u);
  groups->setEditing(false);
  EXPECT_EQ(groups->classMemberViewModels().size(), 1u);
}

// A member who stays in a group while others join or leave keeps its view
// model (and what that has made already): each change of the members is
// announced once, and only a newcomer gets a view model made.
TEST_F(LVMGroupsRoadTest, AMemberWhoStaysInAGroupKeepsItsViewModel) {
  startClass();
  if (HasFatalFailure()) return;
  auto own = addGroup("Own", 0, studentsOfDevices({1}));
  ASSERT_TRUE(own);
  ASSERT_EQ(own->classMemberViewModels().size(), 1u);
  const auto staying = own->classMemberViewModels().front();
  int announced = 0;
  auto token = own->addObserver("classMemberViewModels", 0, [&](const PFKeyValueChange&) { ++announced; });
  auto withStudents = [&](std::initializer_list<std::size_t> devices) {
    // The change is made on a copy. Changing the group the view model holds would leave
    // updateWithGroup nothing to compare, as old and new would be the same object.
    auto changed = std::dynamic_pointer_cast<MXKTeacherCreatedGroup>(own->studentGroup()->copy());
    changed->setStudentIdentifiers(studentsOfDevices(devices));
    return changed;
  };
  // The result tells whether anything changed; giving the same value again returns false, as a
  // later test checks.
  ASSERT_TRUE(own->updateWithGroup(withStudents({0, 1, 2})));
  ASSERT_EQ(own->classMemberViewModels().size(), 3u);
  EXPECT_EQ(announced, 1);
  const auto grown = own->classMemberViewModels();
  // Comparing shared pointers compares addresses, so a count of 1 means the very same view model
  // is among the three.
  EXPECT_EQ(std::count(grown.begin(), grown.end(), staying), 1);
  ASSERT_TRUE(own->updateWithGroup(withStudents({1, 2})));
  ASSERT_EQ(own->classMemberViewModels().size(), 2u);
  EXPECT_EQ(announced, 2);
  for (const auto& viewModel : own->classMemberViewModels())
    EXPECT_EQ(std::count(grown.begin(), grown.end(), viewModel), 1) << "every one stayed";
  token->cancel();
}

// Deletes the selected group through two doors, the sidebar row and the group's own view model.
// Both completions belong to the same group, run in the order they were asked for, and run after
// the selection has gone back to All Students.
TEST_F(LVMGroupsRoadTest, DeletingTheSelectedGroupSelectsAllStudentsAndEndsItsWaiters) {
  startClass();
  if (HasFatalFailure()) return;
  auto doomed = addGroup("Doomed", 0, studentsOfDevices({2}));
  ASSERT_TRUE(doomed);
  groups->setSelectedViewModel(doomed);
  EXPECT_EQ(groups->classMemberViewModels().size(), 1u);
  auto list = LVMConcreteClassSessionSidebarGroupsListViewModel::viewModelWithGroupsViewModel(groups);
  auto row = list->rowWithIdentifier(doomed->groupIdentifier());
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->isSelected());

  std::vector<std::string> order;
  row->deleteWithCompletion([&] {
    order.push_back("first");
    EXPECT_TRUE(groups->selectedViewModel()->isDefaultGroup()) << "waiters run after the selection moved";
  });
  doomed->deleteGroupWithCompletion([&] { order.push_back("second"); });
  // The second wish came before the daemon had answered the first, and it still sends a request of
  // its own.
  EXPECT_EQ(performer->sent<MXKDeleteStudentGroupRequest>().size(), 2u) << "every call asks again";
  ASSERT_TRUE(waitWhileNotifying([&] { return doomed->isDeleted(); }));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  // Compared by pointer: the selection is the list's own view model for All Students, not another
  // one for the same group.
  EXPECT_EQ(groups->selectedViewModel(), groups->allStudentsGroupViewModel());
  EXPECT_EQ(groups->classMemberViewModels().size(), 3u);
  EXPECT_TRUE(list->customGroupsSection()->groupItems().empty());
  EXPECT_TRUE(list->rowWithIdentifier(MXKSmartStudentGroupAllGroupIdentifier)->isSelected());
  // Gone already: a later wish completes at once and sends nothing.
  const std::size_t sent = performer->requests.size();
  bool late = false;
  doomed->deleteGroupWithCompletion([&] { late = true; });
  // Checked without a turn of the run loop, so the completion must have run inside the call.
  EXPECT_TRUE(late);
  EXPECT_EQ(performer->requests.size(), sent);
}

// Goes through three updates: a rename that is refused, a swap that is refused, and an edit that
// is accepted. A rename is shown only after the daemon's answer, while a swap is shown at once and
// taken back if it is refused.
TEST_F(LVMGroupsRoadTest, AnUpdateTheDaemonRefusesLeavesTheOldGroupShownAndRaisesAnAlert) {
  startClass();
  if (HasFatalFailure()) return;
  auto group = addGroup("Readers", 0, studentsOfDevices({0}));
  ASSERT_TRUE(group);

  // The rename below goes out without its group, and that is what makes the daemon refuse it.
  performer->damagedUpdates = 1;
  group->updateGroupWithName("Writers");
  EXPECT_EQ(group->groupName(), "Readers") << "nothing changes before the daemon answers";
  ASSERT_TRUE(waitWhileNotifying([&] { return groups->errorAlertViewModel() != nullptr; }));
  EXPECT_EQ(group->groupName(), "Readers");
  EXPECT_EQ(group->studentGroup()->groupName(), "Readers");
  EXPECT_EQ(groups->errorAlertViewModel()->title(), "Failed to Update Group");
  EXPECT_FALSE(groups->errorAlertViewModel()->subtitle().empty());
  // Acknowledging clears the alert, so that the next one found belongs to the refused reordering
  // and not to this rename.
  groups->errorAlertViewModel()->acknowledge();
  EXPECT_EQ(groups->errorAlertViewModel(), nullptr);

  // A refused reordering: the sidebar goes back to the order the daemon keeps.
  ASSERT_TRUE(addGroup("Zebras", 1));
  auto list = LVMConcreteClassSessionSidebarGroupsListViewModel::viewModelWithGroupsViewModel(groups);
  ASSERT_EQ(ownGroupNames(*list), (std::vector<std::string>{"Readers", "Zebras"}));
  // Swapping two groups sends two updates, and both have to be refused. If one got through, the
  // daemon would hold a mix of old and new ranks.
  performer->damagedUpdates = 2;
  list->moveGroupAtIndex(1, 0);
  // Read before the daemon can answer: the sidebar shows the teacher's order first.
  EXPECT_EQ(ownGroupNames(*list), (std::vector<std::string>{"Zebras", "Readers"}));
  ASSERT_TRUE(waitWhileNotifying([&] {
    return ownGroupNames(*list) == std::vector<std::string>{"Readers", "Zebras"};
  }));
  ASSERT_TRUE(groups->errorAlertViewModel());
  groups->errorAlertViewModel()->acknowledge();

  // Taken: shown at once, and the daemon's value agrees.
  group->updateFromGroupEditorViewModel(*[&] {
    // Starts from every member of the class, so the edit also takes the group from one student to
    // three, not just to a new name.
    auto editor = groups->viewModelForNewGroupPreselectingMembers(controller->classMembers());
    editor->setGroupName("Writers");
    return editor;
  }());
  ASSERT_TRUE(waitWhileNotifying([&] { return group->groupName() == "Writers"; }));
  EXPECT_EQ(group->groupCount(), 3);
  EXPECT_EQ(groups->errorAlertViewModel(), nullptr);
  // The view model has its new value already; this waits until the controller's own copy of the
  // group has the same name and three students.
  ASSERT_TRUE(waitWhileNotifying([&] {
    auto stored = controller->groupWithIdentifier(group->groupIdentifier());
    return stored && stored->groupName() == "Writers" && stored->studentIdentifiers().size() == 3;
  }));
}

// Reads the flags and titles of a new group's editor, of All Students and of a teacher's group
// side by side, and then checks pictures, dropping and duplicating on the teacher's group.
TEST_F(LVMGroupsRoadTest, EditorsAndGroupKindsAnswerAsTheSheetsReadThem) {
  startClass();
  if (HasFatalFailure()) return;
  // No value means no choice was made, and then every member is chosen. An empty list would be a
  // choice of nobody.
  auto editor = groups->viewModelForNewGroupPreselectingMembers(std::nullopt);
  EXPECT_EQ(editor->selectedClassMembers().size(), 3u) << "every member is chosen at first";
  EXPECT_EQ(editor->groupName(), "Group");
  EXPECT_TRUE(editor->isFinishButtonEnabled());
  // The finish button needs a name and at least one member. Each is taken away while the other is
  // there, so neither condition can hide behind the other.
  editor->setGroupName("");
  EXPECT_FALSE(editor->isFinishButtonEnabled());
  editor->setGroupName("Named");
  editor->setSelectedClassMembers({});
  EXPECT_FALSE(editor->isFinishButtonEnabled());
  EXPECT_FALSE(editor->showsDeleteButton());
  EXPECT_EQ(editor->title(), "Create Group");

  auto all = groups->allStudentsGroupViewModel();
  EXPECT_TRUE(all->isStatusGroup());
  EXPECT_FALSE(all->isModifiable());
  EXPECT_FALSE(all->isAppGroup());
  EXPECT_EQ(all->groupCount(), 3);

  auto own = addGroup("Own", 0, studentsOfDevices({1}));
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->isModifiable());
  EXPECT_TRUE(own->isTeacherCreatedGroup());
  EXPECT_EQ(own->title(), "Edit Group");
  EXPECT_TRUE(own->showsDeleteButton());
  EXPECT_TRUE(own->isValidDropDestination()) << "its student is online";
  // Pictures: one face with its margins for a member, the silhouette for an empty group.
  ASSERT_TRUE(own->groupImage());
  // One face of 44 points with a margin of 4 on both sides: 4 + 44 + 4 = 52 wide, and 44 high.
  EXPECT_EQ(own->groupImage()->size(), (PFSize{52, 44}));
  auto empty = addGroup("Empty", 1);
  ASSERT_TRUE(empty);
  ASSERT_TRUE(empty->groupImage());
  EXPECT_EQ(empty->groupImage()->size(), MXKTemplateImageProvider::sharedProvider()->groupSilhouette()->size());
  // Compares the drawing underneath, which must be the provider's own and not a second picture of
  // the same size.
  EXPECT_EQ(empty->groupImage()->CGImage(), MXKTemplateImageProvider::sharedProvider()->groupSilhouette()->CGImage());
  // This is the only student of the group, so with the device gone nobody is left online to
  // receive a file.
  students[1].disconnect();
  ASSERT_TRUE(waitWhileNotifying([&] { return !own->isValidDropDestination(); }));
  const auto viewModels = own->classMemberViewModels();
  ASSERT_EQ(viewModels.size(), 1u);
  // The same value again keeps the member view models.
  EXPECT_FALSE(own->updateWithGroup(own->studentGroup()->copy()));
  EXPECT_EQ(own->classMemberViewModels(), viewModels);
  // A duplicate keeps name, members and rank.
  own->duplicateGroup();
  // Duplicating sends its create through the recorder, while the groups added with addGroup do not
  // appear there. The last recorded create is therefore the duplicate.
  auto duplicates = performer->sent<MXKCreateStudentGroupRequest>();
  ASSERT_FALSE(duplicates.empty());
  EXPECT_EQ(duplicates.back()->groupName(), "Own");
  EXPECT_EQ(duplicates.back()->studentIdentifiers(), studentsOfDevices({1}));
  EXPECT_EQ(duplicates.back()->displayRank(), 0);
  // The copy has the same name as the original, so the name alone cannot tell them apart; the
  // different view model does.
  ASSERT_TRUE(waitWhileNotifying([&] {
    return groups->selectedViewModel()->groupName() == "Own" && groups->selectedViewModel() != own;
  })) << "the copy is selected when it arrives";
}

// The new group editor bound as its sheet binds to it: the Create button
// follows the name and the chosen members, and taking another editor's
// choices to create the group is one change of each.
TEST_F(LVMGroupsRoadTest, TheNewGroupEditorsKeysFollowItsNameAndChosenMembersUntilTheGroupIsCreated) {
  startClass();
  if (HasFatalFailure()) return;
  auto editor = groups->viewModelForNewGroupPreselectingMembers(std::nullopt);
  const auto members = controller->classMembers();
  // The steps below use members[0] and members[1], so the class has to be complete here.
  ASSERT_EQ(members.size(), 3u);
  const auto figures = lvmCheckObservableKeys({
      "LVMNewGroupEditorViewModel",
      [&]() -> PFObservable& { return *editor; },
      LVMNewGroupEditorViewModel::observableKeys(),
      {
          {"groupName", [&] { return PFValue(editor->groupName()); }},
          {"selectedClassMembers", [&] { return lvm_observableValue(editor->selectedClassMembers()); }},
          {"isFinishButtonEnabled", [&] { return PFValue(editor->isFinishButtonEnabled()); }},
      },
      {
          {"the teacher clears the name", {"groupName"}, [&] { editor->setGroupName(""); },
           {"groupName", "isFinishButtonEnabled"}},
          {"the same empty name again", {}, [&] { editor->setGroupName(""); }, {}},
          {"the teacher names it", {"groupName"}, [&] { editor->setGroupName("Readers"); },
           {"groupName", "isFinishButtonEnabled"}},
          {"the teacher leaves everyone out", {"selectedClassMembers"}, [&] { editor->setSelectedClassMembers({}); },
           {"selectedClassMembers", "isFinishButtonEnabled"}},
          {"the teacher picks one student twice", {"selectedClassMembers"},
           [&] {
             // The same member is given twice and kept once. The name is still "Readers", so one
             // chosen member is enough to bring the button back.
             editor->setSelectedClassMembers({members[0], members[0]});
             EXPECT_EQ(editor->selectedClassMembers().size(), 1u) << "chosen once";
           },
           {"selectedClassMembers", "isFinishButtonEnabled"}},
          {"the sheet's choices are taken and the group created", {"groupName", "selectedClassMembers"},
           [&] {
             // A second editor stands in for the sheet. It is not observed itself; what counts is
             // that its name and its one member reach the editor under check, which then creates
             // the group.
             auto sheet = groups->viewModelForNewGroupPreselectingMembers(LVMGroupEditorViewModel::Members{members[1]});
             sheet->setGroupName("Writers");
             editor->updateFromGroupEditorViewModel(*sheet);
             // The wait is part of the step, so the step ends only when the controller lists a
             // group with this name and exactly this student.
             ASSERT_TRUE(waitWhileNotifying([&] {
               const auto all = controller->groups();
               return std::any_of(all.begin(), all.end(), [&](const auto& group) {
                 return group->groupName() == "Writers" &&
                        group->studentIdentifiers() == std::vector<std::string>{members[1]->studentIdentifier()};
               });
             })) << "the daemon keeps the new group";
           },
           {"groupName", "selectedClassMembers", "isFinishButtonEnabled"}},
      },
  });
  EXPECT_TRUE(editor->isFinishButtonEnabled());
  // Puts the number of keys into the test report; it has no say in whether the test passes.
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// Uses two groups with the same single student, so both need the same picture. Pictures are
// compared by pointer, which shows whether one drawing is shared or a second one was made.
TEST_F(LVMGroupsRoadTest, GroupPicturesAreDrawnOnceForTheSameFacesAndRedrawnWhenResizedOrDimmed) {
  startClass();
  if (HasFatalFailure()) return;
  auto first = addGroup("First", 0, studentsOfDevices({1}));
  auto second = addGroup("Second", 1, studentsOfDevices({1}));
  ASSERT_TRUE(first && second);
  // The faces are drawn in the background, so a picture may still be missing right after the group
  // arrives.
  ASSERT_TRUE(waitWhileNotifying([&] { return first->groupImage() && second->groupImage(); }));
  EXPECT_EQ(first->groupImage()->size(), (PFSize{52, 44}));
  EXPECT_EQ(first->groupImage(), second->groupImage()) << "the same face at the same size is drawn once";

  // Smaller faces: a smaller picture, for this group only.
  const auto before = first->groupImage();
  first->setImageSize({30, 30});
  EXPECT_EQ(first->imageSize(), (PFSize{30, 30}));
  // The height is the face's height without a margin, so 30 shows that the new size was drawn.
  ASSERT_TRUE(waitWhileNotifying([&] { return first->groupImage() && first->groupImage()->size().height == 30; }));
  EXPECT_EQ(second->groupImage(), before);
  // Dimmed faces make another picture; back to normal, the shared one again.
  second->setDimmed(true);
  EXPECT_TRUE(second->isDimmed());
  // Dimming does not change the size, so the wait has to look for another picture instead of other
  // measures.
  ASSERT_TRUE(waitWhileNotifying([&] { return second->groupImage() != before; }));
  EXPECT_EQ(second->groupImage()->size(), (PFSize{52, 44}));
  second->setDimmed(false);
  // The old pointer comes back: the normal picture was found again and not drawn a second time.
  ASSERT_TRUE(waitWhileNotifying([&] { return second->groupImage() == before; }));
}

// A sidebar row bound as the sidebar binds to it: its title, count and
// picture follow its group as the group editor changes it, and the list's
// enabling reaches the row's drop and menu flags.
TEST_F(LVMGroupsRoadTest, ASidebarRowsKeysAnswerAndFollowItsGroup) {
  startClass();
  if (HasFatalFailure()) return;
  auto cells = addGroup("Cells", 0, studentsOfDevices({0, 1}));
  ASSERT_TRUE(cells);
  auto list = LVMConcreteClassSessionSidebarGroupsListViewModel::viewModelWithGroupsViewModel(groups);
  ASSERT_EQ(list->customGroupsSection()->groupItems().size(), 1u);
  auto row = list->customGroupsSection()->groupItems()[0];
  // The steps change cells directly, so the row must hold this very object; with another view
  // model of the same group it would not follow.
  ASSERT_EQ(row->groupViewModel(), cells);
  // The first step disables the list, which is a change only if the row starts enabled.
  ASSERT_TRUE(row->isEnabled());
  // Taken before the steps begin, because they replace the group's chosen members and leave it
  // empty at the end.
  const auto firstStudent = std::vector<MXKClassMemberRef>{cells->selectedClassMembers().front()};

  using Row = LVMConcreteClassSessionSidebarGroupsListGroupViewModel;
  // The two steps that shrink the group go from two students to one and then to none. Both move
  // the count, the picture and the drop flag's inputs, which is why they list the same keys.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteClassSessionSidebarGroupsListGroupViewModel",
      [&]() -> PFObservable& { return *row; },
      Row::observableKeys(),
      {
          {"selected", [&] { return PFValue(row->isSelected()); }},
          {"enabled", [&] { return PFValue(row->isEnabled()); }},
          {"beingEdited", [&] { return PFValue(row->isBeingEdited()); }},
          {"groupViewModel", [&] { return lvm_observableValue(row->groupViewModel()); }},
          {"identifier", [&] { return PFValue(row->identifier()); }},
          {"isModifiable", [&] { return PFValue(row->isModifiable()); }},
          {"iconMagnificationFactor", [&] { return PFValue(row->iconMagnificationFactor()); }},
          {"icon", [&] { return lvm_observableValue(row->icon()); }},
          {"title", [&] { return PFValue(row->title()); }},
          {"sideDetailText", [&] { return PFValue(row->sideDetailText()); }},
          {"isMenuInteractionEnabled", [&] { return PFValue(row->isMenuInteractionEnabled()); }},
          {"isDropInteractionEnabled", [&] { return PFValue(row->isDropInteractionEnabled()); }},
      },
      {
          {"the list is disabled", {"enabled"}, [&] { list->setEnabled(false); },
           {"enabled", "isMenuInteractionEnabled", "isDropInteractionEnabled"}},
          {"the list is enabled again", {"enabled"}, [&] { list->setEnabled(true); },
           {"enabled", "isMenuInteractionEnabled", "isDropInteractionEnabled"}},
          {"the row is picked", {}, [&] { row->setSelected(true); }, {"selected"}},
          {"the row's group is opened in the editor", {}, [&] { row->setBeingEdited(true); }, {"beingEdited"}},
          {"the editor renames the group", {"groupViewModel.groupName"}, [&] { cells->setGroupName("Tissues"); },
           {"title"}},
          {"the editor leaves one student in the group", {"groupViewModel.groupCount", "groupViewModel.groupImage"},
           [&] { cells->setSelectedClassMembers(firstStudent); },
           {"sideDetailText", "isDropInteractionEnabled", "icon"}},
          {"the editor empties the group", {"groupViewModel.groupCount", "groupViewModel.groupImage"},
           [&] { cells->setSelectedClassMembers({}); },
           {"sideDetailText", "isDropInteractionEnabled", "icon"}},
      },
  });
  // The state the last steps left: no students, and the name given in the rename step.
  EXPECT_EQ(row->sideDetailText(), "0");
  EXPECT_EQ(row->title(), "Tissues");
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// A group view model bound as the editor sheet, the sidebar and the grid bind
// to it: each value answers by key and announces once when what it is
// computed from moves, through the editor, the daemon and the devices.
TEST_F(LVMGroupsRoadTest, AGroupsKeysAnswerAndFollowTheEditorTheDaemonAndTheDevices) {
  startClass();
  if (HasFatalFailure()) return;
  auto solo = addGroup("Solo", 0, studentsOfDevices({0}));
  ASSERT_TRUE(solo);
  // The first picture has to be there before the check starts, or its late arrival would be told
  // in the middle of an unrelated step.
  ASSERT_TRUE(waitWhileNotifying([&] { return solo->groupImage() != nullptr; }));
  ASSERT_TRUE(solo->isValidDropDestination());
  // Fetched now for the last step, which puts the group of all students in the place of the
  // teacher's group.
  const auto all = controller->groupWithIdentifier(MXKSmartStudentGroupAllGroupIdentifier);
  ASSERT_TRUE(all);
  // Runs the loop until nothing is pending, so that late changes still fall into the step that
  // caused them and not into the next one.
  auto settle = [] { ASSERT_TRUE(PFRunMainLoopUntilIdle()); };

  // Changes the group at the daemon, as another device would, and waits until the view model has
  // the given number of members. The update goes through perform, so the recorder neither sees nor
  // damages it.
  auto updateAtTheDaemon = [&](std::vector<std::string> studentIdentifiers, std::size_t count) {
    // The cast is unchecked and relies on the group being one a teacher made, which holds until
    // the last step replaces it. The copy keeps the group on display unchanged until the daemon's
    // answer comes.
    auto group = std::static_pointer_cast<MXKTeacherCreatedGroup>(solo->studentGroup()->copy());
    group->setStudentIdentifiers(studentIdentifiers);
    // The steps before renamed the group in the sheet, from "Solo" to "Pair". Sending the name on
    // display keeps groupName from changing here, and the daemon's steps do not list that key.
    group->setGroupName(solo->groupName());  // the name the sheet shows stays
    auto update = std::make_shared<MXKUpdateStudentGroupRequest>();
    update->setGroup(group);
    perform(update);
    // Waits for the members and not for the daemon's answer, because the members are what the step
    // has to see changed.
    ASSERT_TRUE(waitWhileNotifying([&] { return solo->selectedClassMembers().size() == count; }));
    settle();
  };
  // The editor's members and the group's picture: a face is drawn after the
  // members changed, so the picture may change in steps.
  const std::set<std::string> picture = {"groupImage"};

  using Group = LVMConcreteGroupViewModel;
  // The number of members runs 1, 2, 0, 1 and finally 3. The drop flag is told when the last
  // member goes and when one returns, but not when a second joins, since one online student is
  // enough for it to be true.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteGroupViewModel",
      [&]() -> PFObservable& { return *solo; },
      Group::observableKeys(),
      {
          {"studentGroup", [&] { return lvm_observableValue(solo->studentGroup()); }},
          {"groupName", [&] { return PFValue(solo->groupName()); }},
          {"groupImage", [&] { return lvm_observableValue(solo->groupImage()); }},
          {"selectedClassMembers", [&] { return lvm_observableValue(solo->selectedClassMembers()); }},
          {"classMemberViewModels", [&] { return lvm_observableValue(solo->classMemberViewModels()); }},
          {"deleted", [&] { return PFValue(solo->isDeleted()); }},
          {"dimmed", [&] { return PFValue(solo->isDimmed()); }},
          {"imageSize", [&] { return PFValue::array({solo->imageSize().width, solo->imageSize().height}); }},
          {"singleSelectionBasedGroup", [&] { return PFValue(solo->isSingleSelectionBasedGroup()); }},
          {"groupCount", [&] { return PFValue(solo->groupCount()); }},
          {"isFinishButtonEnabled", [&] { return PFValue(solo->isFinishButtonEnabled()); }},
          {"isValidDropDestination", [&] { return PFValue(solo->isValidDropDestination()); }},
          {"groupIdentifier", [&] { return PFValue(solo->groupIdentifier()); }},
          {"isModifiable", [&] { return PFValue(solo->isModifiable()); }},
          {"isDefaultGroup", [&] { return PFValue(solo->isDefaultGroup()); }},
          {"isStatusGroup", [&] { return PFValue(solo->isStatusGroup()); }},
          {"isAppGroup", [&] { return PFValue(solo->isAppGroup()); }},
          {"isTeacherCreatedGroup", [&] { return PFValue(solo->isTeacherCreatedGroup()); }},
          {"appBundleIdentifier", [&] { return lvm_observableValue(solo->appBundleIdentifier()); }},
          {"title", [&] { return PFValue(solo->title()); }},
          {"finishButtonTitle", [&] { return PFValue(solo->finishButtonTitle()); }},
          {"cancelButtonTitle", [&] { return PFValue(solo->cancelButtonTitle()); }},
          {"deleteButtonTitle", [&] { return PFValue(solo->deleteButtonTitle()); }},
          {"showsDeleteButton", [&] { return PFValue(solo->showsDeleteButton()); }},
          {"isCancelButtonEnabled", [&] { return PFValue(solo->isCancelButtonEnabled()); }},
          {"canRetry", [&] { return PFValue(solo->canRetry()); }},
      },
      {
          {"the sheet empties the name", {"groupName"}, [&] { solo->setGroupName(""); },
           {"groupName", "isFinishButtonEnabled"}},
          {"the sheet names the group again", {"groupName"}, [&] { solo->setGroupName("Pair"); },
           {"groupName", "isFinishButtonEnabled"}},
          {"the daemon adds a second student", {"studentGroup", "selectedClassMembers"},
           [&] { updateAtTheDaemon(studentsOfDevices({0, 1}), 2); },
           {"studentGroup", "selectedClassMembers", "classMemberViewModels", "groupCount", "isFinishButtonEnabled"},
           {},
           picture},
          {"the sheet picks no student", {"selectedClassMembers"},
           [&] {
             // Only the view model's choice is emptied here. The daemon still has both students,
             // and the next step replaces the choice with one of them.
             solo->setSelectedClassMembers({});
             settle();
           },
           {"selectedClassMembers", "groupCount", "isFinishButtonEnabled", "isValidDropDestination", "groupImage"}},
          {"the daemon leaves the first student alone", {"studentGroup", "selectedClassMembers"},
           [&] { updateAtTheDaemon(studentsOfDevices({0}), 1); },
           {"studentGroup", "selectedClassMembers", "classMemberViewModels", "groupCount", "isFinishButtonEnabled",
            "isValidDropDestination"},
           {},
           picture},
          {"the sheet draws smaller faces", {},
           [&] {
             solo->setImageSize({30, 30});
             // The setter takes effect at once, but the smaller picture is drawn later. Waiting
             // here keeps its arrival inside this step.
             ASSERT_TRUE(waitWhileNotifying([&] { return solo->groupImage()->size().height == 30; }));
           },
           {"imageSize"},
           {},
           picture},
          {"the sheet dims the faces", {},
           [&] {
             // Held so that the wait can tell the dimmed picture from the normal one, as both have
             // the same size.
             const auto before = solo->groupImage();
             solo->setDimmed(true);
             ASSERT_TRUE(waitWhileNotifying([&] { return solo->groupImage() != before; }));
           },
           {"dimmed"},
           {},
           picture},
          {"the screen makes it the group of one picked student", {},
           [&] { solo->setSingleSelectionBasedGroup(true); }, {"singleSelectionBasedGroup"}},
          // Its one student's device goes: no one is left to take a file.
          {"the student's device leaves the class", {"@membersOnline"},
           [&] {
             // The group has this one student at this point, left by the daemon's last update, so
             // his device leaving is enough to turn the drop flag off.
             students[0].disconnect();
             ASSERT_TRUE(waitWhileNotifying([&] { return !solo->isValidDropDestination(); }));
             settle();
           },
           {"isValidDropDestination"},
           {"studentGroup", "selectedClassMembers", "classMemberViewModels", "groupCount", "isFinishButtonEnabled",
            "groupImage"}},
          {"the daemon deletes the group", {},
           [&] {
             // No completion is needed here; the wait for isDeleted takes its place.
             solo->deleteGroupWithCompletion(nullptr);
             ASSERT_TRUE(waitWhileNotifying([&] { return solo->isDeleted(); }));
           },
           {"deleted"}},
          // Of the group's kind, only what differs is told.
          {"the view model is given the class's whole group", {"studentGroup"},
           [&] {
             // From a teacher's group with one student to the class's group with three:
             // identifier, name, members and several kind flags differ. Neither group is an app
             // group, so isAppGroup stays false and is not among the keys told.
             solo->setStudentGroup(all);
             settle();
           },
           {"studentGroup", "groupIdentifier", "groupName", "selectedClassMembers", "classMemberViewModels",
            "groupCount", "isFinishButtonEnabled", "isValidDropDestination", "isModifiable", "isDefaultGroup",
            "isStatusGroup", "isTeacherCreatedGroup", "groupImage"}},
      },
  });
  // The kind flags now answer for the class's group and no longer for the one the view model was
  // made with.
  EXPECT_TRUE(solo->isDefaultGroup());
  EXPECT_FALSE(solo->isAppGroup());
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// The groups list bound as the class-session screen and the grid bind to it:
// the selection, edit mode and the members shown answer by key and are told
// once per change; the list's default group is told only when it is another.
TEST_F(LVMGroupsRoadTest, TheGroupsListsKeysAnswerAndFollowTheSelectionEditingAndTheDaemon) {
  startClass();
  if (HasFatalFailure()) return;
  // Starts with two of the three students, which leaves one to be added at the daemon in a later
  // step.
  auto pair = addGroup("Pair", 1, studentsOfDevices({0, 1}));
  ASSERT_TRUE(pair);
  // Lets pending work finish inside the step that started it, so that nothing is counted against
  // the next one.
  auto settle = [] { ASSERT_TRUE(PFRunMainLoopUntilIdle()); };
  // Replaces the students of a group at the daemon and waits until the given view model shows as
  // many. The view model object stays the same; its value is replaced.
  auto updateAtTheDaemon = [&](const LVMConcreteGroupViewModelRef& viewModel, std::vector<std::string> students) {
    auto group = std::static_pointer_cast<MXKTeacherCreatedGroup>(viewModel->studentGroup()->copy());
    // Taken before the vector is moved from, because its size can no longer be relied on
    // afterwards.
    const std::size_t count = students.size();
    group->setStudentIdentifiers(std::move(students));
    auto update = std::make_shared<MXKUpdateStudentGroupRequest>();
    update->setGroup(group);
    perform(update);
    ASSERT_TRUE(waitWhileNotifying([&] { return viewModel->selectedClassMembers().size() == count; }));
    settle();
  };

  using Groups = LVMConcreteGroupsViewModel;
  // Picking a copy of the selected group tells nothing, while each switch of edit mode tells the
  // members too, because the grid goes from the pair to the whole class and back.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteGroupsViewModel",
      [&]() -> PFObservable& { return *groups; },
      Groups::observableKeys(),
      {
          {"viewModels", [&] { return lvm_observableValue(groups->viewModels()); }},
          {"selectedViewModel", [&] { return lvm_observableValue(groups->selectedViewModel()); }},
          {"editing", [&] { return PFValue(groups->isEditing()); }},
          {"errorAlertViewModel", [&] { return lvm_observableValue(groups->errorAlertViewModel()); }},
          {"classMemberViewModels", [&] { return lvm_observableValue(groups->classMemberViewModels()); }},
          {"allStudentsGroupViewModel", [&] { return lvm_observableValue(groups->allStudentsGroupViewModel()); }},
      },
      {
          {"the teacher picks the pair", {"selectedViewModel"}, [&] { groups->setSelectedViewModel(pair); },
           {"selectedViewModel", "classMemberViewModels"}},
          {"the teacher picks another view model of the same group", {},
           [&] { groups->setSelectedViewModel(pair->copy()); }, {}},
          {"the sidebar starts editing", {"editing"}, [&] { groups->setEditing(true); },
           {"editing", "classMemberViewModels"}},
          {"the sidebar ends editing", {"editing"}, [&] { groups->setEditing(false); },
           {"editing", "classMemberViewModels"}},
          // The list keeps its view model and replaces its value.
          {"the daemon gives the selected group a third student", {"@memberViewModels"},
           [&] { updateAtTheDaemon(pair, studentsOfDevices({0, 1, 2})); },
           {"classMemberViewModels"},
           {"viewModels"}},
          {"a group made elsewhere arrives", {"viewModels"},
           [&] { ASSERT_TRUE(addGroup("Late", 2)); },
           {},
           {},
           {"viewModels"}},
          {"the daemon refuses a rename", {},
           [&] {
             // One damaged update is enough, since a rename sends a single request. The alert that
             // follows is the sign that the daemon refused it.
             performer->damagedUpdates = 1;
             pair->updateGroupWithName("Trio");
             ASSERT_TRUE(waitWhileNotifying([&] { return groups->errorAlertViewModel() != nullptr; }));
             settle();
           },
           {"errorAlertViewModel"},
           {"viewModels"}},
          {"the teacher acknowledges the alert", {}, [&] { groups->errorAlertViewModel()->acknowledge(); },
           {"errorAlertViewModel"}},
      },
  });
  // The pair is still selected and now has all three students; the refused rename did not touch
  // its members.
  EXPECT_EQ(groups->classMemberViewModels().size(), 3u);
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// The sidebar list and its sections bound as the sidebar binds to them: edit
// mode and enabling are told once per change, a section's rows and title
// when they differ, and a reordering the teacher dragged is not told again.
TEST_F(LVMGroupsRoadTest, TheSidebarListsAndSectionsKeysAnswerAndFollowTheGroups) {
  startClass();
  if (HasFatalFailure()) return;
  // Two empty groups with ranks 0 and 1. The steps are about the order of the rows, so students
  // are not needed.
  auto first = addGroup("First", 0);
  auto second = addGroup("Second", 1);
  ASSERT_TRUE(first && second);
  auto list = LVMConcreteClassSessionSidebarGroupsListViewModel::viewModelWithGroupsViewModel(groups);
  // Both sections are fetched once and kept. The checks hold only if the list goes on using these
  // same section objects and changes their contents.
  const auto status = list->statusSection();
  const auto own = list->customGroupsSection();
  // Declared out here because one step fills it and the next one moves it.
  LVMConcreteGroupViewModelRef third;

  using List = LVMConcreteClassSessionSidebarGroupsListViewModel;
  // Disabling the list twice has to tell the change once: the second call sets the value it
  // already has, so that step lists no key.
  const auto listFigures = lvmCheckObservableKeys({
      "LVMConcreteClassSessionSidebarGroupsListViewModel",
      [&]() -> PFObservable& { return *list; },
      List::observableKeys(),
      {
          {"editing", [&] { return PFValue(list->isEditing()); }},
          {"enabled", [&] { return PFValue(list->isEnabled()); }},
          {"sections", [&] { return lvm_observableValue(list->sections()); }},
          {"title", [&] { return lvm_observableValue(list->title()); }},
      },
      {
          {"the teacher taps Edit", {}, [&] { list->toggleGroupEditing(); }, {"editing"}},
          {"the teacher taps Done", {}, [&] { list->toggleGroupEditing(); }, {"editing"}},
          {"the screen disables the list", {}, [&] { list->setEnabled(false); }, {"enabled"}},
          {"the screen disables it again", {}, [&] { list->setEnabled(false); }, {}},
          {"the screen enables the list", {}, [&] { list->setEnabled(true); }, {"enabled"}},
      },
  });
  // The New Group button goes off and on with the list.
  const auto button = list->createGroupButton();
  // The steps act on the list and not on the button, so a change of the button's key shows that
  // the list passed its state on.
  const auto buttonFigures = lvmCheckObservableKeys({
      "LVMConcreteButtonViewModel",
      [&]() -> PFObservable& { return *button; },
      LVMConcreteButtonViewModel::observableKeys(),
      {{"enabled", [&] { return PFValue(button->isEnabled()); }}},
      {
          {"the screen disables the list", {}, [&] { list->setEnabled(false); }, {"enabled"}},
          {"the screen disables it again", {}, [&] { list->setEnabled(false); }, {}},
          {"the screen enables the list", {}, [&] { list->setEnabled(true); }, {"enabled"}},
      },
  });

  using Section = LVMConcreteClassSessionSidebarGroupsListSectionViewModel;
  // Here a row arrives, is moved and has its title changed. The step that adds the third group has
  // to come before the drag, which would otherwise have no row at index 2.
  const auto sectionFigures = lvmCheckObservableKeys({
      "LVMConcreteClassSessionSidebarGroupsListSectionViewModel",
      [&]() -> PFObservable& { return *own; },
      Section::observableKeys(),
      {
          {"groupItems", [&] { return lvm_observableValue(own->groupItems()); }},
          {"title", [&] { return lvm_observableValue(own->title()); }},
          {"identifier", [&] { return lvm_observableValue(own->identifier()); }},
      },
      {
          {"a group made elsewhere arrives", {}, [&] { third = addGroup("Third", 2); }, {"groupItems"}},
          // The view moved the row itself, so the move is not told; the
          // daemon's ranks come back one group at a time and may reorder the
          // rows on the way to the order the teacher made.
          {"the teacher drags the third group first",
           {},
           [&] {
             // The step before sets this, and it stays null if the group did not arrive.
             ASSERT_TRUE(third);
             int toldWhileMoving = 0;
             // This observer lives only during the move. It separates what the move itself tells,
             // which must be nothing, from the changes the daemon's answers may bring afterwards.
             auto token = own->addObserver("groupItems", 0, [&](const PFKeyValueChange&) { ++toldWhileMoving; });
             // First, Second, Third become Third, First, Second when row 2 goes to the front.
             list->moveGroupAtIndex(2, 0);
             token->cancel();
             EXPECT_EQ(toldWhileMoving, 0);
             ASSERT_TRUE(waitWhileNotifying([&] {
               // The ranks the new order stands for. They are looked up by identifier in the
               // controller's groups, so the wait ends when all three updates have come back,
               // whatever order they came in.
               const std::pair<LVMConcreteGroupViewModelRef, std::int64_t> ranks[] = {{third, 0}, {first, 1}, {second, 2}};
               return std::all_of(std::begin(ranks), std::end(ranks), [&](const auto& rank) {
                 auto stored = controller->groupWithIdentifier(rank.first->groupIdentifier());
                 return stored && stored->displayRank().integerValue() == rank.second;
               });
             }));
             // The ranks are right in the controller now; this lets what is still pending reach
             // the sidebar before its rows are compared.
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
             EXPECT_EQ(ownGroupNames(*list), (std::vector<std::string>{"Third", "First", "Second"}));
           },
           {},
           {"groupItems"},
           {},
           {"groupItems"}},
          {"the section is titled anew", {}, [&] { own->updateTitle("Mine"); }, {"title"}},
          {"the section gets the same title", {}, [&] { own->updateTitle("Mine"); }, {}},
      },
  });
  // The class's name heads the status section: told once, even when the
  // same name comes twice.
  int titles = 0;
  auto token = status->addObserver("title", 0, [&](const PFKeyValueChange&) { ++titles; });
  list->updateCourseName("Biology 2");
  // The same name again must not be told, so the counter has to stay at 1.
  list->updateCourseName("Biology 2");
  token->cancel();
  EXPECT_EQ(titles, 1);
  // Reads the title by its key, the way a binding would, and not through the getter.
  EXPECT_EQ(status->valueForKey("title"), PFValue("Biology 2"));
  // The three checks count their keys separately, so the report gets their sum.
  RecordProperty("observableKeys", static_cast<int>(listFigures.keys + buttonFigures.keys + sectionFigures.keys));
}

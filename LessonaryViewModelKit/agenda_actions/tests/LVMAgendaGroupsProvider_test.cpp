// The editor's teacher-made groups as the daemon answers them: one request
// per class, a fetch only when the classes change or the daemon says the
// groups changed, the newest fetch alone publishing, and a failed class
// leaving the others' groups. Over the fake daemon, whose answers the tests
// hold back and release in the order they choose.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/groups/LVMAgendaGroupsProvider.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "app/testing/LSAAppTest.h"

namespace {

using Groups = LVMAgendaGroupsProvider::CustomGroupsRef;

class LVMAgendaGroupsProviderTest : public LSAAppTest {
 protected:
  LVMAgendaGroupsProviderTest() : LSAAppTest(Daemon::fake) {}

  void SetUp() override {
    LSAAppTest::SetUp();
    // The daemon may outlive the test: its handler holds nothing of it.
    fakeDaemon->handlers["MXKFetchStudentGroupsRequest"] = [held = held](mxk_client_test::FakeTask& task) {
      held->push_back(task.sharedAs<mxk_client_test::FakeTask>());
    };
    token = provider->customGroupsSubject().sink([](const pub::Completion<PFErrorRef>&) {},
                                                 [this](const Groups& groups) { published.push_back(groups); });
  }

  // A held task holds the handler that holds the tasks: end and drop them.
  void TearDown() override {
    for (const auto& task : *held)
      if (!task->isFinished()) task->endOperationWithError(MXKError(4));
    held->clear();
    PFRunMainLoopUntilIdle();
    LSAAppTest::TearDown();
  }

  std::shared_ptr<MXKCourse> course(std::uint16_t number) {
    MXKCourse::Fields fields;
    fields.identifier = std::make_shared<FWFControlGroupIdentifier>(organization, number);
    fields.name = "Class " + std::to_string(number);
    return std::make_shared<MXKCourse>(fields);
  }

  std::uint16_t courseOf(const mxk_client_test::FakeTask& task) const {
    return task.requestAs<MXKFetchStudentGroupsRequest>()->courseIdentifier()->groupID();
  }

  // Answers a held request with one group named after its class.
  void answer(std::size_t index) {
    auto& task = *held->at(index);
    const std::string name = "Group of " + std::to_string(courseOf(task));
    auto group = std::make_shared<MXKTeacherCreatedGroup>(name, nullptr);
    group->setGroupName(name);
    auto result = std::make_shared<MXKFetchStudentGroupsResultObject>();
    result->setGroupsByIdentifier(std::map<std::string, std::shared_ptr<MXKTeacherCreatedGroup>>{{name, group}});
    task.endOperationWithResultObject(result);
  }

  bool settle(std::size_t publications) {
    const bool reached = PFRunMainLoopUntil([&] { return published.size() >= publications; });
    PFRunMainLoopUntilIdle();
    return reached;
  }

  static std::set<std::string> names(const Groups& groups) {
    std::set<std::string> out;
    for (const auto& group : groups->groups()) out.insert(*group->groupName());
    return out;
  }

  std::shared_ptr<MXKMentorixDaemonProxy> proxy() const { return LVM::WB()->daemonProxy(); }

  PFUUID organization = PFUUID::UUID();
  std::shared_ptr<LVMAgendaGroupsProvider> provider = std::make_shared<LVMAgendaGroupsProvider>();
  using Held = std::vector<std::shared_ptr<mxk_client_test::FakeTask>>;
  std::shared_ptr<Held> held = std::make_shared<Held>();
  std::vector<Groups> published;
  pub::AnyCancellable token;
};

TEST_F(LVMAgendaGroupsProviderTest, TheSameClassesFetchOnceAndALateOlderFetchNeverBringsBackARemovedClass) {
  // No classes at first: nothing to fetch.
  provider->refreshWith({}, proxy());
  auto a = course(1);
  auto b = course(2);
  provider->refreshWith({a, b}, proxy());
  provider->refreshWith({b, course(1)}, proxy());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return held->size() == 2; }));
  PFRunMainLoopUntilIdle();
  EXPECT_EQ(held->size(), 2u) << "the same classes in another order fetch nothing";

  // Class 2 goes while its fetch is still out; the newer fetch ends first.
  provider->refreshWith({a}, proxy());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return held->size() == 3; }));
  answer(2);
  ASSERT_TRUE(settle(1));
  answer(0);
  answer(1);
  PFRunMainLoopUntilIdle();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(names(published[0]), std::set<std::string>{"Group of 1"});
}

TEST_F(LVMAgendaGroupsProviderTest, AFailedClassLeavesTheOthersAndAGroupsChangeFetchesAgain) {
  provider->refreshWith({course(1), course(2)}, proxy());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return held->size() == 2; }));
  const std::size_t failing = courseOf(*(*held)[0]) == 2 ? 0 : 1;
  (*held)[failing]->endOperationWithError(MXKError(4));
  answer(1 - failing);
  ASSERT_TRUE(settle(1));
  EXPECT_EQ(names(published[0]), std::set<std::string>{"Group of 1"});

  // The daemon says the groups changed: the same classes are asked again.
  fakeDaemon->post(MXKGroupsDidChangeNotificationName);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return held->size() == 4; }));
  (*held)[2]->endOperationWithError(MXKError(4));
  (*held)[3]->endOperationWithError(MXKError(4));
  ASSERT_TRUE(settle(2));
  // Every class failed: an empty value, never a failure.
  EXPECT_TRUE(published[1]->groups().empty());
}

TEST(LVMAgendaCustomGroupsTest, GroupsAreLookedUpByNameAndIdentifierTheLaterOfTwoWinning) {
  auto make = [](const std::string& identifier, const std::string& name) {
    auto group = std::make_shared<MXKTeacherCreatedGroup>(identifier, nullptr);
    group->setGroupName(name);
    return group;
  };
  LVMAgendaCustomGroups groups({make("g1", "Choir"), make("g2", "Choir"), make("g3", "Band")});
  EXPECT_EQ(groups.groups().size(), 3u);
  ASSERT_EQ(groups.groupsByName().size(), 2u);
  EXPECT_EQ(groups.groupsByName().at("Choir")->groupIdentifier(), "g2");
  EXPECT_EQ(groups.groupsByIdentifier().size(), 3u);
  EXPECT_EQ(*groups.groupsByIdentifier().at("g3")->groupName(), "Band");
}

}  // namespace

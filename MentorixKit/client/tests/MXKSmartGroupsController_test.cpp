// The smart groups controller: status memberships, app groups (web clips,
// desktops, the six-group limit) and the 0.2 s debounce, over members whose
// open apps are fetched from a fake daemon.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/client/MXKSmartGroupsController.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/lessonarykit/values/LSKApplication.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"

namespace smart_groups_controller_test {

using mxk_client_test::FakeDaemon;
using mxk_client_test::FakeTask;

class MemberList : public PFObject, public PFObservable, public MXKClassMemberProviding {
 public:
  std::vector<MXKClassMemberRef> classMembers() const override { return members_; }
  void setClassMembers(std::vector<MXKClassMemberRef> members) { setValueAnnouncing("classMembers", members_, std::move(members)); }

 private:
  std::vector<MXKClassMemberRef> members_;
};

class SmartGroupsControllerTest : public mxk_client_test::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    daemon = FakeDaemon::make();
    // Every device knows every app: the name is the identifier's last part,
    // "Clip" for web clips.
    daemon->deviceHandlers["LSKFetchApplicationsRequest"] = [](FakeTask& task) {
      auto request = task.requestAs<LSKFetchApplicationsRequest>();
      LSKFetchApplicationsResultObject::ApplicationsByIdentifier records;
      for (const auto& identifier : request->bundleIdentifiers().value_or(std::vector<std::string>{})) {
        auto record = std::make_shared<LSKApplication>();
        record->setBundleIdentifier(identifier);
        record->setName(identifier.starts_with("com.vorel.webapp") ? "Clip" : identifier.substr(identifier.rfind('.') + 1));
        record->setShortVersionString("1.0");
        records[identifier] = record;
      }
      auto result = std::make_shared<LSKFetchApplicationsResultObject>();
      result->setApplicationsByIdentifier(std::move(records));
      task.endOperationWithResultObject(result);
    };
    proxy = daemon->connectProxy();
  }

  struct State {
    std::int64_t platform = 1;
    std::int64_t lockState = 1;
    double battery = 0.8;
    bool remote = false;
    std::vector<std::string> apps;
  };
  static MXKDeviceRef device(const std::string& identifier, const State& state) {
    auto device = std::make_shared<MXKDevice>(identifier);
    device->setName("Device " + identifier);
    device->setPlatform(state.platform);
    device->setLockState(state.lockState);
    device->setScreenState(1);
    device->setBatteryLevel(state.battery);
    device->setTransportType(state.remote ? MXKDeviceTransportTypeRelay : MXKDeviceTransportTypeLocalNetwork);
    device->setAllOpenApplications(state.apps);
    return device;
  }
  // Student `s` on device `d`; offline without a state.
  MXKClassMemberRef member(const std::string& s, const std::string& d, std::optional<State> state) {
    auto member = MXKClassMember::initWithDaemonProxyStudentDevicePairIdentifier(
        proxy, std::make_shared<MXKStudentDevicePairIdentifier>(s, d));
    if (state) member->updateWithDevice(device(d, *state));
    return member;
  }
  bool appsArrived(const std::vector<MXKClassMemberRef>& members, const std::vector<std::size_t>& counts) {
    return runUntil([&] {
      for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i]->openApplications().size() != counts[i]) return false;
      return true;
    });
  }
  static std::vector<std::string> identifiers(const std::vector<std::shared_ptr<MXKSmartStudentGroup>>& groups) {
    std::vector<std::string> result;
    for (const auto& group : groups) result.push_back(group->groupIdentifier());
    return result;
  }
  static std::vector<std::string> students(const MXKSmartStudentGroup& group) {
    std::vector<std::string> result;
    for (const auto& pair : group.studentDevicePairIdentifiers()) result.push_back(pair->studentIdentifier());
    std::sort(result.begin(), result.end());
    return result;
  }

  std::shared_ptr<FakeDaemon> daemon;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
  FWFControlGroupIdentifierRef course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 1);
};

TEST_F(SmartGroupsControllerTest, StatusGroupsFollowMembersAfterTheDebounce) {
  auto list = std::make_shared<MemberList>();
  auto empty = MXKSmartGroupsController::controllerWithCourseIdentifierClassMemberProvider(course, list);
  EXPECT_EQ(identifiers(empty->statusGroups()), std::vector<std::string>{"ALL"}) << "an empty class: all students only";
  EXPECT_TRUE(empty->appGroups().empty());
  empty.reset();

  auto locked = member("s-locked", "d1", State{.lockState = 3, .apps = {"com.vorel.notes"}});
  auto low = member("s-low", "d2", State{.battery = 0.05, .apps = {}});
  auto offline = member("s-off", "d3", std::nullopt);
  auto remote = member("s-remote", "d4", State{.platform = 2, .remote = true, .apps = {}});
  list->setClassMembers({locked, low, offline, remote});
  auto controller = MXKSmartGroupsController::controllerWithCourseIdentifierClassMemberProvider(course, list);
  // Groups exist before the constructor returns, in their fixed order.
  EXPECT_EQ(identifiers(controller->statusGroups()),
            (std::vector<std::string>{"ALL", "MANAGEMENT_LOCK", "LOW_BATTERY", "OFFLINE", "TABRIX_DEVICES",
                                      "VARNIX_DEVICES", "REMOTE", "NEARBY"}));
  EXPECT_EQ(students(*controller->groupWithIdentifier("OFFLINE")), std::vector<std::string>{"s-off"});
  EXPECT_EQ(students(*controller->groupWithIdentifier("NEARBY")), (std::vector<std::string>{"s-locked", "s-low"}));
  EXPECT_EQ(students(*controller->groupWithIdentifier("REMOTE")), std::vector<std::string>{"s-remote"});
  EXPECT_EQ(students(*controller->groupWithIdentifier("ALL")).size(), 4u);

  PFScopedManualClock clock;
  int statusAnnouncements = 0, appAnnouncements = 0;
  auto statusToken = controller->addObserver("statusGroups", 0, [&](const PFKeyValueChange&) { ++statusAnnouncements; });
  auto appToken = controller->addObserver("appGroups", 0, [&](const PFKeyValueChange&) { ++appAnnouncements; });
  // Three lock changes of one member in a burst: one recomputation, after 0.2 s.
  low->updateWithDevice(device("d2", State{.lockState = 3, .battery = 0.05, .apps = {}}));
  low->updateWithDevice(device("d2", State{.lockState = 1, .battery = 0.05, .apps = {}}));
  low->updateWithDevice(device("d2", State{.lockState = 3, .battery = 0.05, .apps = {}}));
  PFRunLoop::main().runPending();
  clock.advance(0.19);
  PFRunLoop::main().runPending();
  EXPECT_EQ(statusAnnouncements, 0) << "nothing before the debounce ends";
  clock.advance(0.02);
  PFRunLoop::main().runPending();
  EXPECT_EQ(statusAnnouncements, 1);
  EXPECT_EQ(students(*controller->groupWithIdentifier("MANAGEMENT_LOCK")), (std::vector<std::string>{"s-locked", "s-low"}));

  // The same state reported again republishes nothing.
  low->updateWithDevice(device("d2", State{.lockState = 3, .battery = 0.9, .apps = {}}));
  low->updateWithDevice(device("d2", State{.lockState = 3, .battery = 0.05, .apps = {}}));
  clock.advance(0.3);
  PFRunLoop::main().runPending();
  EXPECT_EQ(statusAnnouncements, 1);

  // A member leaving the class leaves every group; an unchanged app list says nothing.
  list->setClassMembers({locked, low, remote});
  clock.advance(0.3);
  PFRunLoop::main().runPending();
  EXPECT_EQ(controller->groupWithIdentifier("OFFLINE"), nullptr);
  EXPECT_EQ(students(*controller->groupWithIdentifier("ALL")).size(), 3u);
  EXPECT_EQ(appAnnouncements, 0);
}

// A whole class at once: its members are grouped with one publication, and
// a lock of every device, reported in one turn, publishes once more.
TEST_F(SmartGroupsControllerTest, AWholeClassAndItsLockArePublishedOnceEach) {
  constexpr int kMembers = 250;
  PFScopedManualClock clock;
  auto list = std::make_shared<MemberList>();
  auto controller = MXKSmartGroupsController::controllerWithCourseIdentifierClassMemberProvider(course, list);
  int statusAnnouncements = 0;
  auto token = controller->addObserver("statusGroups", 0, [&](const PFKeyValueChange&) { ++statusAnnouncements; });
  std::vector<MXKClassMemberRef> members;
  for (int i = 0; i < kMembers; ++i)
    members.push_back(member("s" + std::to_string(i), "d" + std::to_string(i), State{.apps = {}}));
  list->setClassMembers(members);
  clock.advance(0.21);
  PFRunLoop::main().runPending();
  EXPECT_EQ(statusAnnouncements, 1);
  EXPECT_EQ(students(*controller->groupWithIdentifier("ALL")).size(), std::size_t{kMembers});
  EXPECT_EQ(students(*controller->groupWithIdentifier("NEARBY")).size(), std::size_t{kMembers});
  EXPECT_EQ(controller->groupWithIdentifier("MANAGEMENT_LOCK"), nullptr);

  for (int i = 0; i < kMembers; ++i)
    members[i]->updateWithDevice(device("d" + std::to_string(i), State{.lockState = 3, .apps = {}}));
  clock.advance(0.19);
  PFRunLoop::main().runPending();
  EXPECT_EQ(statusAnnouncements, 1) << "nothing before the debounce ends";
  clock.advance(0.02);
  PFRunLoop::main().runPending();
  EXPECT_EQ(statusAnnouncements, 2);
  ASSERT_NE(controller->groupWithIdentifier("MANAGEMENT_LOCK"), nullptr);
  EXPECT_EQ(students(*controller->groupWithIdentifier("MANAGEMENT_LOCK")).size(), std::size_t{kMembers});
}

TEST_F(SmartGroupsControllerTest, AppGroupsAreCappedAndMergeWebClips) {
  // Eight apps in use: the fewest students sort first, so the five kept are
  // the least used and the most used fall into the other-apps group.
  std::vector<MXKClassMemberRef> members;
  std::vector<std::size_t> counts;
  for (int i = 0; i < 7; ++i) {
    State state{.apps = {"com.vorel.app" + std::to_string(i)}};
    if (i == 6) state.apps.push_back("com.vorel.app5");  // app5: two students
    members.push_back(member("s" + std::to_string(i), "d" + std::to_string(i), state));
    counts.push_back(state.apps.size());
  }
  // Two tablets in the same web clip under different identifiers.
  members.push_back(member("s-clip1", "d-c1", State{.apps = {"com.vorel.webapp.1"}}));
  members.push_back(member("s-clip2", "d-c2", State{.apps = {"com.vorel.webapp.2"}}));
  // A desktop shows only its last app; a locked or offline member none.
  members.push_back(member("s-desk", "d-desk", State{.platform = 2, .apps = {"com.vorel.app0", "com.vorel.app6"}}));
  members.push_back(member("s-locked", "d-locked", State{.lockState = 3, .apps = {"com.vorel.app0"}}));
  counts.insert(counts.end(), {1, 1, 2, 1});
  ASSERT_TRUE(appsArrived(members, counts));
  members.push_back(member("s-off", "d-off", std::nullopt));

  auto list = std::make_shared<MemberList>();
  list->setClassMembers(members);
  auto controller = MXKSmartGroupsController::controllerWithCourseIdentifierClassMemberProvider(course, list);
  const auto& groups = controller->appGroups();
  ASSERT_EQ(groups.size(), MXKSmartGroupsController::kMaximumAppGroups);
  // One student each: app0..app4 by name; then app6 (s6 and the desktop),
  // Clip and app5 (two each) in the other-apps group.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(groups[i]->groupName(), "app" + std::to_string(i)) << i;
    EXPECT_EQ(students(*groups[i]), std::vector<std::string>{"s" + std::to_string(i)}) << i;
  }
  const auto& other = *groups[5];
  EXPECT_EQ(other.groupIdentifier(),
            MXKSmartStudentGroup::otherAppsGroupWithClassMembersCourseIdentifier({}, course)->groupIdentifier());
  // s6 uses two of them and is counted once.
  EXPECT_EQ(students(other), (std::vector<std::string>{"s-clip1", "s-clip2", "s-desk", "s5", "s6"}));

  // Fewer apps: the web clip is one group of two students, the desktop's
  // first app is not its group.
  list->setClassMembers({members[7], members[8], members[9], members[10]});
  PFRunMainLoopUntil([&] { return controller->appGroups().size() == 2; });
  ASSERT_EQ(controller->appGroups().size(), 2u);
  EXPECT_EQ(controller->appGroups()[0]->groupName(), "app6");
  EXPECT_EQ(students(*controller->appGroups()[0]), std::vector<std::string>{"s-desk"});
  EXPECT_EQ(controller->appGroups()[1]->groupName(), "Clip");
  EXPECT_EQ(students(*controller->appGroups()[1]), (std::vector<std::string>{"s-clip1", "s-clip2"}));
  EXPECT_EQ(controller->appGroups()[1]->appBundleIdentifier(), "com.vorel.ls_webapp-Clip");
}

}  // namespace smart_groups_controller_test

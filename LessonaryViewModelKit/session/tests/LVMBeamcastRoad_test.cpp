// Casting a student's screen as the app does it, against this process's real
// daemon and simulated tablets whose "Room TV" receiver shows the code 4321:
// a receiver another student uses is freed first, a wrong code asks again,
// a cancelled prompt ends the cast as cancelled, and the casting sheet's
// Retry asks the app for the code again. Also the students' routes menus.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/members/member/LVMConcreteClassMemberViewModel.h"
#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteViewModels.h"
#include "LessonaryViewModelKit/session/casting/LVMClassSessionCasting.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "app/testing/LSAAppTest.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKError.h"

namespace beamcast_road_test {

[[maybe_unused]] const bool kBeamcastRoadDaemonConfigured = mxk_configureTestDaemon();

constexpr const char* kRoomTV = "room-tv-screen";

// The app's answers to code prompts, one per prompt (none left: cancel).
class ScriptedCodeDelegate : public PFObject, public LVMBeamcastOperationDelegate {
 public:
  explicit ScriptedCodeDelegate(std::vector<std::optional<std::string>> answers) : answers_(std::move(answers)) {}
  void beamcastOperationNeedsPassword(const std::shared_ptr<LVMBeamcastOperation>&,
                                      LVMBeamcastPasswordHandler handler) override {
    prompts.push_back(whenAsked ? whenAsked() : std::string());
    if (answers_.empty()) return handler(std::nullopt, true);
    auto answer = answers_.front();
    answers_.erase(answers_.begin());
    handler(answer, !answer.has_value());
  }
  void setAnswers(std::vector<std::optional<std::string>> answers) { answers_ = std::move(answers); }

  // What the test notes at each prompt.
  std::function<std::string()> whenAsked;
  std::vector<std::string> prompts;

 private:
  std::vector<std::optional<std::string>> answers_;
};

class LVMBeamcastRoadTest : public LSAAppTest {
 protected:
  void startClass(std::size_t tablets) {
    ClassPlan plan{.folder = "beamcast-road", .courseName = "Art", .devices = devicesOfTablets(tablets)};
    plan.studentRecord = [](const std::string& identifier, std::size_t) { return std::make_shared<MXKStudent>(identifier); };
    controller = runClass(plan);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitWhileNotifying([&] {
      std::size_t ready = 0;
      for (const auto& member : controller->classMembers())
        ready += member->isOnline() ? 1 : 0;
      return ready == tablets && controller->course();
    })) << controller->classMembers().size() << " members";
  }
  static std::vector<DevicePlan> devicesOfTablets(std::size_t count) {
    std::vector<DevicePlan> devices(count);
    for (std::size_t index = 0; index < count; ++index)
      devices[index].configuration.profile = LSKSimulatedDeviceProfile::tabletProfile(index + 1);
    return devices;
  }
  MXKClassMemberRef memberOfDevice(std::size_t index) const {
    for (const auto& member : controller->classMembers())
      if (member->deviceIdentifier() == students[index].device->identifier()) return member;
    return nullptr;
  }
  std::optional<std::string> castingRouteOfDevice(std::size_t index) const {
    auto route = students[index].device->state().device().activeBeamcastRoute();
    if (!route) return std::nullopt;
    return MXKBeamcastRoute(*route).UID();
  }
  // The receiver every tablet of the room reaches.
  static std::shared_ptr<MXKBeamcastRoute> roomTV(std::size_t = 0) {
    return std::make_shared<MXKBeamcastRoute>(kRoomTV, "Room TV", true);
  }
  // Runs an operation to its end.
  bool run(const std::shared_ptr<KXTOperation>& operation) {
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    return waitWhileNotifying([&] { return operation->isFinished(); });
  }
  // Device `index` casts to the room's TV with the right code.
  void castDirectly(std::size_t index) {
    auto operation = std::make_shared<LVMBeamcastOperation>(memberOfDevice(index), roomTV(index), controller);
    auto delegate = std::make_shared<ScriptedCodeDelegate>(std::vector<std::optional<std::string>>{"4321"});
    operation->setDelegate(delegate);
    ASSERT_TRUE(run(operation));
    ASSERT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
    ASSERT_TRUE(waitWhileNotifying([&] { return memberOfDevice(index)->isBeamcasting(); }));
  }

  std::shared_ptr<MXKClassSessionController> controller;
};

TEST_F(LVMBeamcastRoadTest, ABusyReceiverIsFreedFirstAndAWrongCodeAsksAgainUntilTheRightOne) {
  startClass(2);
  if (HasFatalFailure()) return;
  castDirectly(1);
  if (HasFatalFailure()) return;
  ASSERT_EQ(castingRouteOfDevice(1), kRoomTV);

  auto operation = std::make_shared<LVMBeamcastOperation>(memberOfDevice(0), roomTV(0), controller);
  ASSERT_EQ(operation->classMemberAlreadyBeamcastingToRoute(*roomTV(0)), memberOfDevice(1));
  auto delegate = std::make_shared<ScriptedCodeDelegate>(std::vector<std::optional<std::string>>{"1111", "4321"});
  // At every prompt: what the other student's device casts to then.
  delegate->whenAsked = [&] { return castingRouteOfDevice(1).value_or("nothing"); };
  operation->setDelegate(delegate);
  ASSERT_TRUE(run(operation));

  EXPECT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
  // The code was asked for (128), then again after the wrong one (129);
  // the other student had been stopped before the first attempt.
  EXPECT_EQ(delegate->prompts, (std::vector<std::string>{"nothing", "nothing"}));
  EXPECT_EQ(castingRouteOfDevice(0), kRoomTV);
  EXPECT_EQ(castingRouteOfDevice(1), std::nullopt);
  EXPECT_TRUE(waitWhileNotifying([&] { return memberOfDevice(0)->isBeamcasting() && !memberOfDevice(1)->isBeamcasting(); }));
}

TEST_F(LVMBeamcastRoadTest, WithoutACodeOrWithTheStopCommand) {
  startClass(1);
  if (HasFatalFailure()) return;
  struct Row {
    const char* what;
    bool withDelegate;
    long domainCode;
    const char* domain;
  };
  // Nobody to ask: the receiver's refusal; the teacher cancels: 404.
  for (const Row& row : {Row{"no delegate", false, LSKErrorBeamcastPasswordRequired, LSKErrorDomain},
                         Row{"cancelled prompt", true, KXTErrorCancelled, KXTErrorDomain}}) {
    SCOPED_TRACE(row.what);
    auto operation = std::make_shared<LVMBeamcastOperation>(memberOfDevice(0), roomTV(0), controller);
    auto delegate = std::make_shared<ScriptedCodeDelegate>(std::vector<std::optional<std::string>>{});
    if (row.withDelegate) operation->setDelegate(delegate);
    ASSERT_TRUE(run(operation));
    ASSERT_NE(operation->error(), nullptr);
    EXPECT_TRUE(operation->error()->isErrorWithDomainCode(row.domain, row.domainCode))
        << PFVerboseDescription(operation->error());
    EXPECT_EQ(delegate->prompts.size(), row.withDelegate ? 1u : 0u);
    EXPECT_EQ(castingRouteOfDevice(0), std::nullopt);
  }

  castDirectly(0);
  if (HasFatalFailure()) return;
  auto stop = lvm_stopBeamcastingClassMember(*controller, *memberOfDevice(0));
  ASSERT_NE(stop, nullptr);
  ASSERT_TRUE(waitWhileNotifying([&] { return stop->isFinished() && !memberOfDevice(0)->isBeamcasting(); }));
  EXPECT_EQ(stop->error(), nullptr);
  EXPECT_EQ(castingRouteOfDevice(0), std::nullopt);
}

TEST_F(LVMBeamcastRoadTest, TheCastingSheetIsSingleTargetAndItsRetryAsksTheAppForTheCodeAgain) {
  startClass(1);
  if (HasFatalFailure()) return;
  auto route = std::make_shared<LVMConcreteBeamcastRouteViewModel>(roomTV(0));
  auto action = std::make_shared<LVMConcreteBeamcastActionViewModel>(memberOfDevice(0), controller->course(), route,
                                                                     controller);
  EXPECT_EQ(action->title(), "Beamcast");
  EXPECT_EQ(action->request(), nullptr);
  EXPECT_EQ(action->viewModelFilteredToPlatform(static_cast<std::int64_t>(memberOfDevice(0)->platform())), action);
  EXPECT_EQ(action->viewModelFilteredToPlatform(static_cast<std::int64_t>(memberOfDevice(0)->platform()) + 1), nullptr);
  // The teacher cancels the first prompt.
  auto app = std::make_shared<ScriptedCodeDelegate>(std::vector<std::optional<std::string>>{std::nullopt});
  action->setDelegate(app);

  auto operation = action->operation();
  auto sheet = lvm_beamcastProgressViewModelForOperation(
      {action->title(), operation, action->canRetry(), controller, action->classMembers(), controller->course()});
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isSingleTargetAction());
  ASSERT_TRUE(waitWhileNotifying([&] { return sheet->isFinishButtonEnabled(); }));
  EXPECT_EQ(sheet->state(), LVMActionProgressState::Failed);
  EXPECT_TRUE(sheet->sortedProgressDetails().empty());
  EXPECT_TRUE(sheet->isRetryButtonEnabled());

  app->setAnswers({"4321"});
  sheet->retry();
  ASSERT_TRUE(waitWhileNotifying([&] { return sheet->isFinishButtonEnabled(); }));
  EXPECT_EQ(sheet->state(), LVMActionProgressState::Succeeded) << sheet->statusText();
  EXPECT_EQ(app->prompts.size(), 2u) << "the retried cast asked the app again";
  EXPECT_NE(sheet->operation(), operation);
  EXPECT_EQ(castingRouteOfDevice(0), kRoomTV);

  // Another action's operation gets no casting sheet.
  EXPECT_EQ(lvm_beamcastProgressViewModelForOperation({action->title(), std::make_shared<KXTOperation>(), true, controller,
                                                       action->classMembers(), controller->course()}),
            nullptr);
}

TEST_F(LVMBeamcastRoadTest, AStudentsMenuListsOnlyScreenReceiversWhileBrowsingAndIsKeptPerPair) {
  startClass(1);
  if (HasFatalFailure()) return;
  auto member = LVMConcreteClassMemberViewModel::initWithClassMemberCourseDaemonProxy(memberOfDevice(0),
                                                                                     controller->course(), proxy);
  LVMConcreteStudentBeamcastRoutesViewModelProvider provider;
  auto menu = provider.routesViewModelForClassMember(*member);
  EXPECT_EQ(provider.routesViewModelForClassMember(*member), menu);
  EXPECT_EQ(menu->title(), "Beamcast " + member->name() + " to…");
  EXPECT_EQ(menu->placeholderTitle(), "Looking for Telora…");
  EXPECT_TRUE(menu->routes().empty()) << "nothing is listed before browsing";

  menu->beginBrowsing();
  // The device is asked to look for its receivers; the speaker is not a
  // screen receiver.
  ASSERT_TRUE(waitWhileNotifying([&] { return !menu->routes().empty(); }));
  ASSERT_EQ(menu->routes().size(), 1u);
  EXPECT_EQ(menu->routes()[0]->title(), "Room TV");
  EXPECT_TRUE(menu->routes()[0]->requiresOnScreenCode());
  menu->endBrowsing();
  EXPECT_TRUE(menu->routes().empty());
  EXPECT_EQ(menu->routeBrowser()->routes(), std::nullopt);
}

// A student's Beamcast menu and its browser bound as the menu's view binds
// to them, over a tablet of the class that reaches two screen receivers
// besides the room's TV, and a speaker: each key answers its getter; the
// browser's routes go from none to an empty set to what the device found
// as browsing starts, and back to none when it ends; the menu lists the
// screen receivers by name once they are found and empties once at the end.
TEST_F(LVMBeamcastRoadTest, AStudentsMenuAndItsBrowserAnswerByKeyAndAnnounceWhatTheDeviceFinds) {
  std::vector<DevicePlan> devices = devicesOfTablets(1);
  devices[0].configuration.profile.beamcastRoutes = {{kRoomTV, "Room TV", "4321"},
                                                      {"library-screen", "Library", ""},
                                                      {"art-room-screen", "Art Room", ""},
                                                      {"speaker-audio", "Speaker", ""}};
  ClassPlan plan{.folder = "beamcast-road", .courseName = "Art", .devices = devices};
  plan.studentRecord = [](const std::string& identifier, std::size_t) { return std::make_shared<MXKStudent>(identifier); };
  controller = runClass(plan);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitWhileNotifying([&] { return memberOfDevice(0) && memberOfDevice(0)->isOnline() && controller->course(); }));
  auto member = LVMConcreteClassMemberViewModel::initWithClassMemberCourseDaemonProxy(memberOfDevice(0),
                                                                                     controller->course(), proxy);
  LVMConcreteStudentBeamcastRoutesViewModelProvider provider;
  auto menu = provider.routesViewModelForClassMember(*member);
  auto browser = std::dynamic_pointer_cast<LVMBeamcastRouteBrowserBase>(menu->routeBrowser());
  ASSERT_NE(browser, nullptr);
  const auto titles = [&] {
    std::vector<std::string> out;
    for (const auto& route : menu->routes()) out.push_back(route->title());
    return out;
  };
  const auto begin = [&] {
    menu->beginBrowsing();
    ASSERT_TRUE(waitWhileNotifying([&] { return !menu->routes().empty(); }));
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  };
  const auto end = [&] {
    menu->endBrowsing();
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  };
  const auto browserKeys = lvmCheckObservableKeys({
      "LVMConcreteStudentBeamcastRouteBrowser",
      [&]() -> PFObservable& { return *browser; },
      LVMBeamcastRouteBrowserBase::observableKeys(),
      {{"routes", [&] { return lvm_observableValue(browser->routes()); }}},
      {
          // An empty set first, then the device's answer.
          {"the teacher opens the menu", {}, begin, {}, {}, {"routes"}},
          {"the teacher closes it", {}, end, {"routes"}},
      },
  });
  const auto menuKeys = lvmCheckObservableKeys({
      "LVMConcreteBeamcastRoutesViewModel",
      [&]() -> PFObservable& { return *menu; },
      LVMConcreteBeamcastRoutesViewModel::observableKeys(),
      {
          {"title", [&] { return PFValue(menu->title()); }},
          {"placeholderTitle", [&] { return PFValue(menu->placeholderTitle()); }},
          {"routes", [&] { return lvm_observableValue(menu->routes()); }},
      },
      {
          {"the teacher opens the menu", {}, [&] {
             begin();
             EXPECT_EQ(titles(), (std::vector<std::string>{"Art Room", "Library", "Room TV"}));
           },
           {"routes"}},
          {"the teacher closes it", {}, end, {"routes"}},
          {"the teacher opens it again", {}, begin, {"routes"}},
      },
  });
  EXPECT_EQ(titles(), (std::vector<std::string>{"Art Room", "Library", "Room TV"})) << "no speaker";
  menu->endBrowsing();
  RecordProperty("observableKeys", static_cast<int>(browserKeys.keys + menuKeys.keys));
}

}  // namespace beamcast_road_test

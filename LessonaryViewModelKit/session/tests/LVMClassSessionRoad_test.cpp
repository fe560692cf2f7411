// Classes started, switched and ended through the factory, as the app does
// it, against this process's real daemon and simulated students on the
// manual clock. What the daemon was asked to make active is read from its
// hub's own account of each set-active request it served.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "LessonaryViewModelKit/session/factory/LVMSwitchActiveClassAlertViewModel.h"
#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"
#include "LessonaryViewModelKit/session/lifecycle/LVMClassSessionLifecycleOperation.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "MentorixKit/classsession/MXKLocalNetworkClassSessionAdvertiser.h"
#include "MentorixKit/client/MXKActiveCourseIdentifierController.h"
#include "MentorixKit/client/MXKConcreteAllCoursesController.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/publish/AnyCancellable.h"

namespace {

// The value is never read. The initializer is there for its side effect, configuring the daemon
// during static initialization, ahead of the first test body.
[[maybe_unused]] const bool kClassSessionRoadDaemonConfigured = mxk_configureTestDaemon();

// Has to match the start of the logged message character for character. If that wording changed,
// no record would match, and the checks that expect an empty list would pass without proving
// anything.
constexpr const char* kSettingActive = "Setting active course identifier to ";

// The app's side of the class windows: each window asked to go closes its
// scene, as the app does.
class ClosingLifecycleDelegate : public LVMClassSessionLifecycleDelegate {
 public:
  // The request is recorded first and the scene is closed within the same call, so whatever
  // closing sets off has happened by the time the caller gets control back.
  void classSessionViewModelWantsDismissal(const std::shared_ptr<LVMClassSessionViewModel>& viewModel) override {
    dismissals.push_back(viewModel);
    viewModel->userClosedClassScene();
  }
  // Holds strong references in the order of the requests, repeats included, so the size counts
  // requests and not distinct windows.
  std::vector<std::shared_ptr<LVMClassSessionViewModel>> dismissals;
};

class LVMClassSessionRoadTest : public LSAAppTest {
 protected:
  // The courses each set-active request the daemon served asked for, by
  // identifier text ("(null)": the clear).
  std::vector<std::string> activeCoursesAskedFor() const {
    std::vector<std::string> asked;
    // rfind from position 0 can match only at the very start, so this is a prefix test: "Setting
    // active course identifier to (null)" gives "(null)". Log order and repeats are kept, which
    // lets tests compare whole sequences of requests.
    for (const auto& record : log.records())
      if (record.message.rfind(kSettingActive, 0) == 0) asked.push_back(record.message.substr(std::string(kSettingActive).size()));
    return asked;
  }
  // The app's view of the active class, which can lag behind the hub's. Identifiers are compared
  // by value, not by pointer. No active class gives false, and course must not be null.
  static bool isActive(const MXKActiveCourseIdentifierController& controller, const FWFControlGroupIdentifierRef& course) {
    return controller.activeCourseIdentifier() && controller.activeCourseIdentifier()->isEqual(*course);
  }
  // Asks the hub directly, without waiting for the app to hear of a change. A null course asks the
  // opposite question: whether no class is active.
  bool hubIsActive(const FWFControlGroupIdentifierRef& course) const {
    const auto& active = hub()->activeCourseIdentifier();
    return course ? active && active->isEqual(*course) : active == nullptr;
  }
  // The devices of students[first, first + count) join the active class.
  void join(std::size_t first, std::size_t count, const FWFControlGroupIdentifierRef& course) {
    // The wait's condition fills this in, so it is dereferenced only once the hub has an address.
    // A failed ASSERT leaves join alone, not the test, which is why callers check HasFatalFailure
    // afterwards.
    std::optional<LSKClassAddress> address;
    ASSERT_TRUE(waitFor([&] { return (address = mxk_localClassAddress(*hub())).has_value(); }));
    for (std::size_t index = first; index < first + count; ++index) students[index].join(*hub(), *address);
    // Compares the course's total with this call's count. It therefore suits one join per course:
    // a second call adding 2 devices to 2 would be looking for 2 while the total goes to 4.
    ASSERT_TRUE(waitFor([&] { return hub()->studentDevicePairsForCourseWithIdentifier(*course).size() == count; }));
  }

  // Gathers records for the whole test, set-up included. A test interested only in later requests
  // has to clear it first.
  PFLogCapture log{PFLogLevel::Info};
};

TEST_F(LVMClassSessionRoadTest, SwitchingClassesEndsTheActiveOneBeforeTheDaemonSetsTheNext) {
  enrollClass({.folder = "road-switch", .courseName = "Math", .devices = devicesOfProfiles(2)});
  if (HasFatalFailure()) return;
  // The next enrollClass overwrites courseIdentifier, so each course's identifier is copied out
  // before the following enrolment.
  const auto math = courseIdentifier;
  enrollClass({.folder = "road-switch", .courseName = "Art", .devices = devicesOfProfiles(2)});
  if (HasFatalFailure()) return;
  const auto art = courseIdentifier;

  auto factory = whiteboard()->classSessionViewModelFactory();
  auto active = whiteboard()->activeCourseIdentifierController();
  auto courses = whiteboard()->coursesController();
  auto delegate = std::make_shared<ClosingLifecycleDelegate>();
  ASSERT_TRUE(waitWhileNotifying([&] { return courses->courseWithIdentifier(art) != nullptr; }));
  EXPECT_FALSE(factory->isClassStarting());
  EXPECT_EQ(factory->alertToSwitchToCourseWith(math), nullptr) << "no class is active";

  // Math starts: starting until the daemon reports it.
  auto mathViewModel = factory->makeClassSessionViewModelFor(math);
  mathViewModel->setLifecycleDelegate(delegate);
  mathViewModel->beginClassSession();
  // Read with no wait in between: the flag must already be up when beginClassSession returns, not
  // once the daemon answers.
  EXPECT_TRUE(factory->isClassStarting());
  ASSERT_TRUE(waitWhileNotifying([&] { return isActive(*active, math); }));
  EXPECT_FALSE(factory->isClassStarting());
  EXPECT_TRUE(hubIsActive(math));
  join(0, 2, math);
  if (HasFatalFailure()) return;
  EXPECT_EQ(factory->alertToSwitchToCourseWith(math), nullptr) << "the active class itself";

  // Art is asked for while Math runs.
  auto alert = factory->alertToSwitchToCourseWith(art);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "End Active Class and Start New Class?");
  // The class to be started is named first and the running one second. The adjacent literals join
  // into one string; the break merely sets the escape apart from the A of Art, itself a hex digit.
  EXPECT_EQ(alert->subtitle(), "Starting \u201c" "Art\u201d will end \u201cMath\u201d without viewing the Class Summary.");
  EXPECT_EQ(alert->firstButtonTitle(), "Start Class");
  EXPECT_EQ(alert->secondButtonTitle(), "Cancel");

  // While the switch runs, every value the app hears of the daemon's active
  // class is read together with isClassStarting.
  std::vector<std::pair<FWFControlGroupIdentifierRef, bool>> heard;
  // Attached once Math is active and without asking for an initial value, so Math's own start is
  // not among the values heard. The handler reads both getters at the moment of the notification,
  // because a passing mismatch between them could not be seen afterwards.
  auto observation = active->addObserver("activeCourseIdentifier", PFKeyValueObservingOptionNew,
                                         [&](const PFKeyValueChange&) {
                                           heard.emplace_back(active->activeCourseIdentifier(), factory->isClassStarting());
                                         });

  // Confirmed: Math ends, Art starts.
  factory->prepareToStartCourseWith(art);
  // No wait comes before this check, so the window must be asked to go within
  // prepareToStartCourseWith, before Art's view model is even made.
  ASSERT_EQ(delegate->dismissals.size(), 1u);
  EXPECT_EQ(delegate->dismissals.front(), mathViewModel);
  auto artViewModel = factory->makeClassSessionViewModelFor(art);
  artViewModel->setLifecycleDelegate(delegate);
  artViewModel->beginClassSession();
  ASSERT_TRUE(waitFor([&] { return hubIsActive(art); }));
  ASSERT_TRUE(waitWhileNotifying([&] { return isActive(*active, art); }));
  EXPECT_FALSE(factory->isClassStarting());
  // Without this the loop below would pass on an empty list, and back() would have no element to
  // return.
  ASSERT_FALSE(heard.empty());
  for (const auto& [value, starting] : heard) {
    if (!value) {
      EXPECT_TRUE(starting) << "Art's flame is lit and no class is active";
    } else if (value->isEqual(*art)) {
      EXPECT_FALSE(starting) << "the daemon reports Art";
    }
  }
  EXPECT_TRUE(heard.back().first && heard.back().first->isEqual(*art));

  // The whole sequence is compared: Math's start, the clear as Math ends, Art's start. A repeated
  // request fails it, and so does a clear arriving after Art's set, which would leave no class
  // active.
  const std::vector<std::string> expected{math->stringValue(), "(null)", art->stringValue()};
  EXPECT_EQ(activeCoursesAskedFor(), expected);
  EXPECT_EQ(delegate->dismissals.size(), 1u) << "Math's window was asked to go once";

  // Math's devices are gone; Art's join.
  EXPECT_TRUE(waitWhileNotifying([&] { return hub()->studentDevicePairsForCourseWithIdentifier(*math).empty(); }));
  // Art was enrolled second, so its devices are students[2] and students[3], after Math's 0 and 1.
  join(2, 2, art);
  if (HasFatalFailure()) return;
  // This count covers the whole hub, not one course: 2 and not 4 shows that Math's connections are
  // gone as well as its pairs.
  EXPECT_EQ(hub()->connectionManagers().size(), 2u);
  EXPECT_EQ(activeCoursesAskedFor(), expected) << "nothing else was asked of the daemon";
}

TEST_F(LVMClassSessionRoadTest, EndingTheClassClearsTheDaemonWhichDropsEveryDeviceAndStopsAdvertising) {
  enrollClass({.folder = "road-end", .courseName = "Chemistry", .devices = devicesOfProfiles(2)});
  if (HasFatalFailure()) return;
  auto factory = whiteboard()->classSessionViewModelFactory();
  auto active = whiteboard()->activeCourseIdentifierController();
  auto delegate = std::make_shared<ClosingLifecycleDelegate>();
  auto viewModel = factory->makeClassSessionViewModelFor(courseIdentifier);
  viewModel->setLifecycleDelegate(delegate);
  viewModel->beginClassSession();
  ASSERT_TRUE(waitWhileNotifying([&] { return isActive(*active, courseIdentifier); }));
  join(0, 2, courseIdentifier);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(hub()->localNetworkAdvertiser()->isAdvertising());

  auto flame = viewModel->whiteboard()->flame();
  int extinguished = 0;
  auto subscription = flame->didExtinguishPublisher().sink([&](const PFVoid&) { ++extinguished; });
  // Taken while the class runs, because the flame gives up its operation when it goes out and
  // would then return null.
  auto lifecycle = flame->lifecycleOperation();
  ASSERT_NE(lifecycle, nullptr);

  // End Class, then the window gives its claim back.
  viewModel->endClassSession();
  viewModel->stopAdvertisingClass();
  EXPECT_FALSE(flame->hasClaims());
  // At least once, not exactly once: a claim cancelled after the flame has already been
  // extinguished makes it announce its end again.
  EXPECT_GE(extinguished, 1);
  // The operation finishes only after its clear was served, so the hub's active class is checked
  // right after without a wait. Connections and the app's controller follow later and get waits of
  // their own.
  ASSERT_TRUE(waitFor([&] { return lifecycle->isFinished(); }));
  EXPECT_TRUE(hubIsActive(nullptr));
  EXPECT_TRUE(waitFor([&] { return hub()->connectionManagers().empty(); }));
  EXPECT_FALSE(hub()->localNetworkAdvertiser()->isAdvertising());
  ASSERT_TRUE(waitWhileNotifying([&] { return active->activeCourseIdentifier() == nullptr; }));
  EXPECT_FALSE(factory->isClassStarting());
  const std::vector<std::string> expected{courseIdentifier->stringValue(), "(null)"};
  EXPECT_EQ(activeCoursesAskedFor(), expected);
  // The claim was given back before the flame went out: no window was asked
  // to go.
  EXPECT_TRUE(delegate->dismissals.empty());
}

TEST_F(LVMClassSessionRoadTest, AClassTheDaemonRunsAlreadyIsNotSetAgainAndStaysUntilTheFlameGoesOut) {
  enrollClass({.folder = "road-already", .courseName = "Music"});
  if (HasFatalFailure()) return;
  activateClassThroughApp();
  if (HasFatalFailure()) return;
  auto active = whiteboard()->activeCourseIdentifierController();
  ASSERT_TRUE(waitWhileNotifying([&] { return isActive(*active, courseIdentifier); }));
  // Drops the request that activateClassThroughApp caused, so that what is counted below comes
  // from this view model's session.
  log.clear();

  auto viewModel = whiteboard()->classSessionViewModelFactory()->makeClassSessionViewModelFor(courseIdentifier);
  viewModel->beginClassSession();
  auto lifecycle = viewModel->whiteboard()->flame()->lifecycleOperation();
  // The maintenance operation appears once the lifecycle's main step has run. Checking for
  // requests any earlier would find none simply because the step had not been reached.
  ASSERT_TRUE(waitFor([&] { return lifecycle->maintenanceOperation() != nullptr; }));
  // Moving the clock and draining the main loop gives a delayed or queued request the chance to
  // show up before its absence is asserted.
  clock.advance(1.0);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(activeCoursesAskedFor().empty());

  viewModel->stopAdvertisingClass();
  ASSERT_TRUE(waitFor([&] { return lifecycle->isFinished(); }));
  // The session that did not set the class still clears it when its flame goes out.
  EXPECT_EQ(activeCoursesAskedFor(), std::vector<std::string>{"(null)"});
}

TEST_F(LVMClassSessionRoadTest, ARefusedSetIsLoggedOnceAndALifecycleCancelledBeforeItsMainStepClearsNothing) {
  // A course the daemon does not know: the set request is refused.
  auto unknown = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 4242);
  auto viewModel = whiteboard()->classSessionViewModelFactory()->makeClassSessionViewModelFor(unknown);
  viewModel->beginClassSession();
  // Stops at the colon, so the match does not depend on the text of the error that follows.
  const std::string failure = "Failed to set active course identifier to " + unknown->stringValue() + ": ";
  auto failures = [&] {
    std::size_t count = 0;
    for (const auto& record : log.records())
      if (record.level == PFLogLevel::Error && record.message.rfind(failure, 0) == 0) ++count;
    return count;
  };
  // Waits for the first failure, then advances the clock and drains the loop before requiring
  // exactly one, so that a repeated attempt would be caught.
  ASSERT_TRUE(waitWhileNotifying([&] { return failures() >= 1; }));
  clock.advance(1.0);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(failures(), 1u);
  EXPECT_TRUE(viewModel->whiteboard()->flame()->hasClaims()) << "the session stays lit in the app";
  EXPECT_TRUE(hubIsActive(nullptr));
  auto lifecycle = viewModel->whiteboard()->flame()->lifecycleOperation();
  viewModel->stopAdvertisingClass();
  ASSERT_TRUE(waitFor([&] { return lifecycle->isFinished(); }));
  ASSERT_NE(lifecycle->error(), nullptr);
  // 404 is the code of a cancelled operation: the refused set did not end the lifecycle, giving
  // the claim back did.
  EXPECT_EQ(lifecycle->error()->code(), 404);

  // Cancelled before its main step ran on the main thread.
  log.clear();
  // Made without a flame or a queue so the test can start and cancel it with no turn of the main
  // loop in between. A turn there could let the main step run and ask for the course.
  auto early = std::make_shared<LVMClassSessionLifecycleOperation>(unknown);
  early->start();
  early->cancel();
  ASSERT_TRUE(waitFor([&] { return early->isFinished(); }));
  ASSERT_NE(early->error(), nullptr);
  EXPECT_EQ(early->error()->code(), 404);
  EXPECT_EQ(early->maintenanceOperation(), nullptr);
  // Runs whatever is still queued on the main thread, so a late clear would be in the log before
  // the check that there is none.
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(activeCoursesAskedFor().empty()) << "nothing to clear";
}

}  // namespace

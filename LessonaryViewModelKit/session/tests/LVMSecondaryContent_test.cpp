// Showing content on a second display or a casting receiver of the teacher's
// computer, as the invite sheet does: scripted display services and this
// computer's student daemon stood in for by a simulated device state whose
// "Class TV" receiver shows the code 1234 and whose "Plain TV" wants none,
// on the manual clock.

#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteBrowsers.h"
#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteViewModels.h"
#include "LessonaryViewModelKit/session/displays/LVMSecondaryContentEndpointProviders.h"
#include "LessonaryViewModelKit/session/displays/LVMSecondaryContentEndpoints.h"
#include "LessonaryViewModelKit/session/displays/LVMSecondaryContentViewModel.h"
#include "MentorixKit/core/primitives/MXKViewController.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "MentorixKit/testing/MXKScriptedDisplayPrimitives.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKSetBeamcastRouteRequest.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceState.h"
#include "platform/lessonarykit/transport/LSKLearnerdStandIn.h"

namespace secondary_content_test {

using Kind = MXKScriptedDisplayPrimitives::Kind;

// This computer's student daemon: casting requests reach a simulated
// device state; each set-route request is noted with what the display
// services were listening for when it came.
class TeacherComputer {
 public:
  // One row for each set-route request, in order of arrival. The listener counts are taken at the
  // moment the request comes, so a test can tell that a subscription was made before the request
  // and not after it.
  struct SetRoute {
    // Empty when the request clears the route, which is how stopping a cast appears here.
    std::optional<std::string> routeUID;
    // Notes only that a code was sent, not which one; whether the code was right shows in
    // castingRoute().
    bool withCode;
    std::size_t connectionListeners;
    std::size_t disconnectionListeners;
  };

  explicit TeacherComputer(std::shared_ptr<MXKScriptedDisplayPrimitives> displays) : displays_(std::move(displays)) {
    LSKSimulatedDeviceProfile profile = LSKSimulatedDeviceProfile::desktopProfile(1);
    // The third field is the code the receiver wants, and an empty string means that it wants
    // none. The speaker is there to be left out: three routes are known to the device, but the
    // tests expect two endpoints.
    profile.beamcastRoutes = {{"class-tv-screen", "Class TV", "1234"},
                              {"plain-tv-screen", "Plain TV", ""},
                              {"hall-speaker", "Hall Speaker", ""}};
    state_ = std::make_unique<LSKSimulatedDeviceState>("teacher-mac", profile, std::make_shared<LSKRunLoopTimerPrimitives>());
    // The request is noted before it is performed, so an attempt that the device refuses still
    // adds a row. A cast to "Class TV" therefore leaves two rows: one without a code and one with
    // it.
    auto answer = [this](const std::shared_ptr<KXTTaskOperation>& operation) {
      if (auto set = std::dynamic_pointer_cast<LSKSetBeamcastRouteRequest>(operation->request()))
        setRoutes.push_back({set->routeUID(), set->password().has_value(), displays_->subscriberCount(Kind::connection),
                             displays_->subscriberCount(Kind::disconnection)});
      // Each path ends the operation exactly once: no outcome at all becomes an invalid parameter
      // error, an outcome with an error passes that error on, and anything else passes on its
      // result.
      auto outcome = state_->performRequest(*operation->request());
      if (!outcome) return operation->endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter));
      if (outcome->error) return operation->endOperationWithError(outcome->error);
      operation->endOperationWithResultObject(outcome->resultObject);
    };
    // One handler serves all the names, and the cast inside it picks out the set-route requests to
    // note. The device state must exist by now, because the handler uses it.
    for (const char* name : kRequests) LSKLearnerdStandIn::shared()->setHandlerForRequestClassName(name, answer);
  }
  ~TeacherComputer() {
    for (const char* name : kRequests) LSKLearnerdStandIn::shared()->removeHandlerForRequestClassName(name);
  }
  // Reads what the device is really casting to, not what was asked for, so a refused request
  // leaves this empty even though setRoutes has grown.
  std::optional<std::string> castingRoute() const {
    auto route = state_->device().activeBeamcastRoute();
    if (!route) return std::nullopt;
    return MXKBeamcastRoute(*route).UID();
  }

  std::vector<SetRoute> setRoutes;

 private:
  // The constructor and the destructor both walk this list, so a name added here is both handled
  // and cleaned up.
  static constexpr const char* kRequests[] = {"LSKSetBeamcastRouteRequest", "LSKFetchDevicePropertiesRequest",
                                              "LSKUpdatePickableBeamcastRoutesRequest"};
  // Must be the same object that the providers under test use; otherwise the noted listener counts
  // would say nothing about them.
  std::shared_ptr<MXKScriptedDisplayPrimitives> displays_;
  std::unique_ptr<LSKSimulatedDeviceState> state_;
};

// The app: keeps the alerts and prompts the view model asks it to show.
class App : public PFObject,
            public LVMSecondaryContentViewModelPresentationDelegate,
            public LVMTextPromptAlertViewModelDelegate {
 public:
  void secondaryContentViewModelWantsPresentError(LVMConcreteSecondaryContentViewModel&,
                                                  const std::shared_ptr<LVMConcreteErrorAlertViewModel>& alert) override {
    alerts.push_back(alert);
  }
  void secondaryContentViewModelWantsPresentTextPrompt(
      LVMConcreteSecondaryContentViewModel&, const std::shared_ptr<LVMConcreteBeamcastPasswordAlertViewModel>& prompt) override {
    // The prompt is only kept. The connection goes on waiting until the test itself confirms or
    // cancels it.
    prompts.push_back(prompt);
  }
  // Stands for the text field: a prompt whose delegate is this app takes its code from `typed`, so
  // a test sets `typed` before it confirms.
  std::optional<std::string> textPromptAlertViewModelWantsCurrentText(const LVMTextPromptAlertViewModel&) override {
    return typed;
  }
  std::vector<std::shared_ptr<LVMConcreteErrorAlertViewModel>> alerts;
  std::vector<std::shared_ptr<LVMConcreteBeamcastPasswordAlertViewModel>> prompts;
  std::optional<std::string> typed;
};

// Needs no content of its own, since the tests only compare which controller object a display was
// given.
class ClassCard : public MXKViewController {};

class LVMSecondaryContentTest : public LSAAppTest {
 protected:
  LVMSecondaryContentTest() : LSAAppTest(Daemon::fake) {}

  void SetUp() override {
    LSAAppTest::SetUp();
    // The casting requests travel through this shared proxy, so no test body starts before it is
    // connected.
    ASSERT_TRUE(PFRunMainLoopUntil([] { return MXKStudentDaemonProxy::sharedProxy()->currentStateName() == "Connected"; }));
  }

  // The view model over both providers of `displays`, and the app as its delegate.
  void makeViewModel(std::vector<std::shared_ptr<MXKScriptedDisplay>> online) {
    // The order matters: the computer counts listeners on these displays, and its handlers must be
    // in place before a view model exists that could send a request.
    displays = MXKScriptedDisplayPrimitives::make(std::move(online));
    computer = std::make_unique<TeacherComputer>(displays);
    // The local and the remote provider share one set of display services. That is why a display
    // connected by a test can end the wait for a receiver as well as appear in the menu.
    viewModel = LVMConcreteSecondaryContentViewModel::viewModelWithViewControllerLocalEndpointProviderRemoteEndpointProvider(
        card, LVMConcreteLocalSecondaryContentEndpointProvider::providerWithPrimitives(displays),
        LVMConcreteRemoteSecondaryContentEndpointProvider::providerWithDisplayPrimitivesRequestPerformer(
            displays, MXKStudentDaemonProxy::sharedProxy()));
    viewModel->setPresentationDelegate(app);
  }
  void TearDown() override {
    // The view model goes first, and the run loop is then drained while the computer's handlers
    // still stand, so requests left over from its teardown are answered. Only after that may the
    // computer go.
    viewModel = nullptr;
    settle();
    computer = nullptr;
    LSAAppTest::TearDown();
  }
  // Moving the manual clock makes timers due, and draining the main loop afterwards lets the work
  // they started, such as a fetch and its answer, finish before the test looks.
  void advance(double seconds) {
    clock.advance(seconds);
    settle();
  }
  void settle() { ASSERT_TRUE(PFRunMainLoopUntilIdle()); }
  // The section's heading is a row like the others, so it comes first in the result and the
  // expected lists begin with it.
  static std::vector<std::string> titles(const LVMContextMenuViewModel::Section& section) {
    std::vector<std::string> titles;
    for (const auto& row : section) titles.push_back(row->title());
    return titles;
  }

  std::shared_ptr<ClassCard> card = std::make_shared<ClassCard>();
  std::shared_ptr<App> app = std::make_shared<App>();
  std::shared_ptr<MXKScriptedDisplayPrimitives> displays;
  std::unique_ptr<TeacherComputer> computer;
  std::shared_ptr<LVMConcreteSecondaryContentViewModel> viewModel;
};

// Follows one cast through its whole life: browsing, a refused attempt, the code prompt, the
// accepted attempt, the arrival of the display, and the two-step end in which the route is cleared
// before the display goes.
TEST_F(LVMSecondaryContentTest, AReceiverListensBeforeTheRouteIsSetUnmirrorsPresentsAndTearsDownOnDisconnect) {
  auto main = std::make_shared<MXKScriptedDisplay>("main", "Built-in", true);
  auto projector = std::make_shared<MXKScriptedDisplay>("projector", "Projector");
  // Gives the connection something to undo: the projector is expected to have stopped mirroring,
  // exactly once, by the time the receiver shows its content.
  projector->setMirroring(true);
  makeViewModel({main, projector});
  settle();
  // The main display is never offered; the receivers come with the first
  // fetch, one period after browsing began.
  ASSERT_EQ(viewModel->menu()->elements().size(), 2u);
  EXPECT_EQ(titles(viewModel->menu()->elements()[0]), (std::vector<std::string>{"Connected Displays:", "Projector"}));
  EXPECT_TRUE(viewModel->menu()->elements()[1].empty());
  EXPECT_TRUE(computer->setRoutes.empty());
  advance(0.5);
  ASSERT_EQ(viewModel->remoteEndpoints().size(), 2u) << "the speaker mirrors no screen";
  EXPECT_EQ(viewModel->remoteEndpoints()[0]->title(), "Class TV");
  EXPECT_EQ(titles(viewModel->menu()->elements()[1]), (std::vector<std::string>{"Beamcast To:", "Class TV", "Plain TV"}));

  viewModel->remoteEndpoints()[0]->select();
  // Checked before the loop runs, because the connecting state must show as soon as the endpoint
  // is picked and not when the daemon answers.
  EXPECT_TRUE(viewModel->isConnecting());
  settle();
  // Nothing was casting, so nothing was stopped; the first attempt listened
  // for the new display and sent no code; the receiver wants one.
  ASSERT_EQ(computer->setRoutes.size(), 1u);
  EXPECT_EQ(computer->setRoutes[0].routeUID, "class-tv-screen");
  EXPECT_FALSE(computer->setRoutes[0].withCode);
  // The listener has to be there before the request. If it were added afterwards, a display that
  // appeared as soon as the route was set could be missed and the wait would run into its timeout.
  EXPECT_EQ(computer->setRoutes[0].connectionListeners, 1u);
  ASSERT_EQ(app->prompts.size(), 1u);
  EXPECT_EQ(app->prompts[0]->title(), "Beamcast Code");
  EXPECT_EQ(app->prompts[0]->subtitle(), "Enter the onscreen code for “Class TV”");
  EXPECT_EQ(app->prompts[0]->placeholderText(), "code");

  // Without a delegate the prompt would answer with an empty string, so the app is attached before
  // confirming and supplies "1234".
  app->prompts[0]->setDelegate(app);
  app->typed = "1234";
  app->prompts[0]->confirm();
  app->prompts[0]->cancel();  // a second answer is not heard
  settle();
  ASSERT_EQ(computer->setRoutes.size(), 2u);
  EXPECT_TRUE(computer->setRoutes[1].withCode);
  EXPECT_EQ(computer->castingRoute(), "class-tv-screen");
  // An accepted route is not yet a display: the device already casts to "class-tv-screen", but
  // there is nothing to present on until the display services report a new display.
  EXPECT_TRUE(viewModel->isConnecting()) << "waiting for the receiver's display";

  // The display's identifier, "tv", differs from the route's UID, "class-tv-screen"; the name is
  // all that the two have in common here.
  auto tv = std::make_shared<MXKScriptedDisplay>("tv", "Class TV");
  displays->connectDisplay(tv);
  settle();
  EXPECT_EQ(projector->endMirroringCount(), 1);
  EXPECT_FALSE(projector->isMirroring());
  ASSERT_NE(tv->currentPresentation(), nullptr);
  EXPECT_EQ(tv->currentPresentation()->content(), card);
  EXPECT_TRUE(viewModel->isDisplaying());
  EXPECT_FALSE(viewModel->isConnecting());
  // The wait's subscription is dropped once the display has come, so displays connected later do
  // not reach a finished connection.
  EXPECT_EQ(displays->subscriberCount(Kind::connection), 0u);
  EXPECT_TRUE(app->alerts.empty());

  // Disconnecting ends the presentation, then stops the casting once the
  // services listen for the casting display to go.
  viewModel->disconnect();
  settle();
  ASSERT_EQ(computer->setRoutes.size(), 3u);
  EXPECT_EQ(computer->setRoutes[2].routeUID, std::nullopt);
  // The same rule as at the start, now for the end: listening for the disconnection comes before
  // the request that causes it.
  EXPECT_EQ(computer->setRoutes[2].disconnectionListeners, 1u);
  EXPECT_TRUE(viewModel->isDisplaying()) << "shown until the route is cleared";
  displays->disconnectDisplay(tv);
  settle();
  EXPECT_FALSE(viewModel->isDisplaying());
  EXPECT_EQ(viewModel->connectedEndpoint(), nullptr);
  EXPECT_EQ(computer->castingRoute(), std::nullopt);
}

// Covers the two ways a cast can fail to start. They must look different to the teacher:
// cancelling is the teacher's own choice and stays silent, while a timeout raises an alert.
TEST_F(LVMSecondaryContentTest, ACancelledPromptIsSilentAndNoDisplayWithinThirtySecondsIsTheTimeOutAlert) {
  makeViewModel({std::make_shared<MXKScriptedDisplay>("main", "Built-in", true)});
  settle();
  // Neither displays nor receivers yet.
  ASSERT_EQ(viewModel->menu()->elements().size(), 1u);
  EXPECT_EQ(titles(viewModel->menu()->elements()[0]), (std::vector<std::string>{"Beamcast: Looking for TV…"}));

  // A receiver named by its UID alone is taken to want a code.
  viewModel->beamcastToEndpointWithRouteUID("class-tv-screen");
  settle();
  ASSERT_EQ(app->prompts.size(), 1u);
  app->prompts[0]->cancel();
  settle();
  EXPECT_FALSE(viewModel->isConnecting());
  EXPECT_FALSE(viewModel->isDisplaying());
  EXPECT_TRUE(app->alerts.empty()) << "a cancelled prompt shows no alert";
  EXPECT_EQ(computer->castingRoute(), std::nullopt);

  viewModel->beamcastToEndpointWithRouteUID("plain-tv-screen");
  settle();
  // This receiver accepts the attempt without any prompt being answered, so from here on only the
  // display is missing.
  EXPECT_EQ(computer->castingRoute(), "plain-tv-screen");
  // The two steps stand on either side of the thirty-second limit: at 29.9 the wait goes on, and
  // at 29.9 + 0.2 = 30.1 it has ended.
  advance(29.9);
  EXPECT_TRUE(viewModel->isConnecting());
  advance(0.2);
  EXPECT_FALSE(viewModel->isConnecting());
  ASSERT_EQ(app->alerts.size(), 1u);
  EXPECT_EQ(app->alerts[0]->title(), "Error Starting Beamcast");
  // Compares with the text made from the error itself, so the test holds in whatever language the
  // description comes.
  EXPECT_EQ(app->alerts[0]->subtitle(), LSKErrorWithCodeAndUserInfo(LSKErrorTimedOut)->localizedDescription());
  EXPECT_EQ(displays->subscriberCount(Kind::connection), 0u) << "the wait ended with the connection";
}

TEST_F(LVMSecondaryContentTest, DisplaysFollowTheConfigurationTheLastQuickSelectionWinsAndCompactDisconnects) {
  auto main = std::make_shared<MXKScriptedDisplay>("main", "Built-in", true);
  makeViewModel({main});
  settle();
  auto left = std::make_shared<MXKScriptedDisplay>("left", "Left");
  auto right = std::make_shared<MXKScriptedDisplay>("right", "Right");
  displays->connectDisplay(left);
  displays->connectDisplay(right);
  // Neither the loop nor the clock has run since the displays were connected, so the menu must
  // follow a configuration change at once.
  ASSERT_EQ(viewModel->menu()->elements().size(), 2u);
  EXPECT_EQ(titles(viewModel->menu()->elements()[0]), (std::vector<std::string>{"Connected Displays:", "Left", "Right"}));

  // A second provider over the same displays hands out endpoints by identifier, as a caller
  // outside the view model would. It is browsing before it is asked for one.
  auto provider = LVMConcreteLocalSecondaryContentEndpointProvider::providerWithPrimitives(displays);
  provider->beginBrowsing();
  viewModel->endpointWasSelected(provider->endpointForScreenIdentifier("left"));
  advance(0.3);
  viewModel->endpointWasSelected(provider->endpointForScreenIdentifier("right"));
  // A selection takes effect after half a second without another. Left is picked at 0 and right at
  // 0.3, so at 0.79 left's half second has passed without effect and right's has not. At 0.81
  // right is shown.
  advance(0.49);
  EXPECT_FALSE(viewModel->isDisplaying());
  advance(0.02);
  EXPECT_TRUE(left->presentations().empty());
  ASSERT_NE(right->currentPresentation(), nullptr);
  EXPECT_TRUE(viewModel->isDisplaying());

  viewModel->setCompact(true);
  // There is no settling after the switch: the compact form must disable the view model and take
  // the content down within the call.
  EXPECT_FALSE(viewModel->isEnabled());
  EXPECT_FALSE(viewModel->isDisplaying());
  EXPECT_EQ(right->currentPresentation(), nullptr);
  viewModel->setCompact(false);
  EXPECT_FALSE(viewModel->isDisplaying()) << "leaving the compact form does not reconnect";

  // The shown display goes away: the view model is idle and offers what is left.
  viewModel->displayOnEndpointWithIdentifier("left");
  ASSERT_TRUE(viewModel->isDisplaying());
  displays->disconnectDisplay(left);
  EXPECT_FALSE(viewModel->isDisplaying());
  EXPECT_EQ(titles(viewModel->menu()->elements()[0]), (std::vector<std::string>{"Connected Displays:", "Right"}));
}

// The view model bound as the invite sheet's status button binds to it: a
// cast to a receiver is connecting until the receiver's display comes, then
// displaying until that display goes, each state announced once per change;
// the compact form turns the button off and on again.
TEST_F(LVMSecondaryContentTest, ItsStatesAnswerByKeyAndFollowACastFromPickToEnd) {
  // Built without other displays, so the changes seen in the steps come from the cast alone.
  makeViewModel({std::make_shared<MXKScriptedDisplay>("main", "Built-in", true)});
  settle();
  advance(0.5);
  ASSERT_EQ(viewModel->remoteEndpoints().size(), 2u);
  ASSERT_EQ(viewModel->remoteEndpoints()[1]->title(), "Plain TV");
  auto tv = std::make_shared<MXKScriptedDisplay>("tv", "Plain TV");
  // The lists are rebuilt as endpoints come and go.
  const std::set<std::string> lists = {"menu", "remoteEndpoints"};
  // Each step runs an action and names the keys that must change. Derived states count too:
  // "connecting" goes with "endpointConnector", "displaying" with "connectedEndpoint" and
  // "enabled" with "compact". The getters give the values that the keys must answer with.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteSecondaryContentViewModel",
      [&]() -> PFObservable& { return *viewModel; },
      LVMConcreteSecondaryContentViewModel::observableKeys(),
      {
          {"compact", [&] { return PFValue(viewModel->isCompact()); }},
          {"menu", [&] { return lvm_observableValue(viewModel->menu()); }},
          {"remoteEndpoints", [&] { return lvm_observableValue(viewModel->remoteEndpoints()); }},
          {"endpointConnector", [&] { return viewModel->valueForKey("endpointConnector"); }},
          {"connectedEndpoint", [&] { return lvm_observableValue(viewModel->connectedEndpoint()); }},
          {"enabled", [&] { return PFValue(viewModel->isEnabled()); }},
          {"connecting", [&] { return PFValue(viewModel->isConnecting()); }},
          {"displaying", [&] { return PFValue(viewModel->isDisplaying()); }},
      },
      {
          {"the teacher picks the Plain TV", {"endpointConnector"},
           [&] {
             viewModel->remoteEndpoints()[1]->select();
             // Settling inside the step keeps changes that arrive through the run loop within it;
             // otherwise they would be counted against the next one.
             settle();
             ASSERT_TRUE(viewModel->isConnecting());
           },
           {"endpointConnector", "connecting"}, lists},
          {"the receiver's display comes", {"endpointConnector", "connectedEndpoint", "@connected"},
           [&] {
             // One event moves two states: the connector is finished, so "connecting" ends, and a
             // connected endpoint takes its place, so "displaying" begins.
             displays->connectDisplay(tv);
             settle();
             ASSERT_TRUE(viewModel->isDisplaying());
           },
           {"endpointConnector", "connecting", "connectedEndpoint", "displaying"}, lists},
          {"the teacher stops and the receiver's display goes", {"connectedEndpoint", "@connected"},
           [&] {
             // Stopping and the display's going form one step because "displaying" holds until the
             // display has gone; the settle between them lets the route be cleared first.
             viewModel->disconnect();
             settle();
             displays->disconnectDisplay(tv);
             settle();
             ASSERT_FALSE(viewModel->isDisplaying());
           },
           {"connectedEndpoint", "displaying"}, lists},
          {"the app shows the compact form", {"compact"}, [&] { viewModel->setCompact(true); },
           {"compact", "enabled"}, lists},
          {"and the full form again", {"compact"}, [&] { viewModel->setCompact(false); }, {"compact", "enabled"}, lists},
      },
  });
  EXPECT_EQ(viewModel->connectedEndpoint(), nullptr);
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

// Calls made while a connection is under way join it instead of setting the route again, yet each
// caller gets a connected endpoint with its own presentation on the shared display.
TEST_F(LVMSecondaryContentTest, CallersOfOneReceiverShareItsConnectionEachWithAnEndpointOfItsOwn) {
  makeViewModel({std::make_shared<MXKScriptedDisplay>("main", "Built-in", true)});
  auto endpoint = std::make_shared<LVMConcreteRemoteSecondaryContentEndpoint>(
      std::make_shared<MXKBeamcastRoute>("plain-tv-screen", "Plain TV", false), displays,
      MXKStudentDaemonProxy::sharedProxy());
  std::vector<LVMConnectedEndpointRef> connected;
  auto keep = [&](const LVMConnectedEndpointRef& each, const PFErrorRef& error) {
    EXPECT_EQ(error, nullptr) << PFVerboseDescription(error);
    connected.push_back(each);
  };
  auto other = std::make_shared<ClassCard>();
  // The empty delegate means that nobody could be asked for a code, which suits "Plain TV" because
  // it wants none. The second call comes before the loop runs, so the first is still pending.
  endpoint->connectToEndpointWithContentViewControllerBeamcastPasswordDelegateCompletion(card, {}, keep);
  endpoint->connectToEndpointWithContentViewControllerBeamcastPasswordDelegateCompletion(other, {}, keep);
  settle();
  EXPECT_EQ(computer->setRoutes.size(), 1u) << "one route set for both callers";
  auto tv = std::make_shared<MXKScriptedDisplay>("tv", "Plain TV");
  displays->connectDisplay(tv);
  settle();
  ASSERT_EQ(connected.size(), 2u);
  EXPECT_NE(connected[0], connected[1]);
  EXPECT_EQ(connected[0]->display(), connected[1]->display());
  ASSERT_EQ(tv->presentations().size(), 2u);
  // Presentations follow the order of the calls: the card first, then the other controller.
  EXPECT_EQ(tv->presentations()[0]->content(), card);
  EXPECT_EQ(tv->presentations()[1]->content(), other);
  EXPECT_FALSE(endpoint->isConnecting()) << "the endpoint can be connected again";
  // Each caller ends its own endpoint before the shared display goes.
  for (const auto& each : connected) each->disconnect();
  displays->disconnectDisplay(tv);
  settle();
}

}  // namespace secondary_content_test

namespace secondary_content_test {

// Needs neither the daemon nor the clock, so it runs without the fixture.
TEST(LVMBeamcastPasswordPromptTest, TextsFollowTheReceiverAndOnlyTheFirstAnswerCounts) {
  struct Row {
    bool onScreenCode;
    const char* title;
    const char* subtitle;
    const char* placeholder;
  };
  for (const Row& row : {Row{true, "Beamcast Code", "Enter the onscreen code for “Hall TV”", "code"},
                         Row{false, "Beamcast Password", "Enter the password for “Hall TV”", "password"}}) {
    SCOPED_TRACE(row.title);
    std::vector<std::pair<std::optional<std::string>, bool>> answers;
    auto route = std::make_shared<LVMConcreteBeamcastRouteViewModel>(
        std::make_shared<MXKBeamcastRoute>("hall-screen", "Hall TV", row.onScreenCode));
    // The callback tells a cancellation by its flag and not by an absent code, so an empty answer
    // and a cancelled prompt stay distinct.
    auto prompt = std::make_shared<LVMConcreteBeamcastPasswordAlertViewModel>(
        route, [&](const std::optional<std::string>& code, bool cancelled) { answers.emplace_back(code, cancelled); });
    EXPECT_EQ(prompt->title(), row.title);
    EXPECT_EQ(prompt->subtitle(), row.subtitle);
    EXPECT_EQ(prompt->placeholderText(), row.placeholder);
    EXPECT_TRUE(prompt->wantsSecureEntry());
    // An empty field (no view to ask) answers the empty string, not a cancellation.
    prompt->confirm();
    prompt->cancel();
    prompt->confirm();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, "");
    EXPECT_FALSE(answers[0].second);
  }
}

// The places content can go, bound by key as the status menu follows them,
// over the scripted displays and this computer's receivers: the displays'
// list is set on every look while browsing and never after; the receivers'
// list and the browser behind it change only when a fetch finds other
// receivers (none in the first half second), and a shown display tells
// once that it is no longer connected.
TEST_F(LVMSecondaryContentTest, ProvidersAndTheirBrowserAnswerByKeyAndAnnounceWhatTheyFind) {
  auto main = std::make_shared<MXKScriptedDisplay>("main", "Built-in", true);
  // Set up by hand instead of through makeViewModel, so that no view model's own providers browse
  // over the same displays while the keys are being watched.
  displays = MXKScriptedDisplayPrimitives::make({main});
  computer = std::make_unique<TeacherComputer>(displays);
  auto local = LVMConcreteLocalSecondaryContentEndpointProvider::providerWithPrimitives(displays);
  auto remote = LVMConcreteRemoteSecondaryContentEndpointProvider::providerWithDisplayPrimitivesRequestPerformer(
      displays, MXKStudentDaemonProxy::sharedProxy());
  auto left = std::make_shared<MXKScriptedDisplay>("left", "Left");
  const auto titles = [](const LVMSecondaryContentEndpointProviding& provider) {
    std::vector<std::string> out;
    for (const auto& endpoint : provider.endpoints()) out.push_back(endpoint->title());
    return out;
  };
  // The getter keeps a reference to the provider and not a share in it, so the provider must
  // outlive the check that uses the getter.
  const auto endpointsOf = [](const LVMSecondaryContentEndpointProviderBase& provider) {
    return LVMKeyGetter{"endpoints", [&provider] { return lvm_observableValue(provider.endpoints()); }};
  };
  const auto localKeys = lvmCheckObservableKeys({
      "LVMConcreteLocalSecondaryContentEndpointProvider",
      [&]() -> PFObservable& { return *local; },
      LVMSecondaryContentEndpointProviderBase::observableKeys(),
      {endpointsOf(*local)},
      {
          {"the menu starts browsing", {}, [&] { local->beginBrowsing(); }, {"endpoints"}},
          {"a display is plugged in", {}, [&] {
             displays->connectDisplay(left);
             settle();
             EXPECT_EQ(titles(*local), std::vector<std::string>{"Left"}) << "the desktop leaves the main display out";
           },
           {"endpoints"}},
          {"the app's window moves", {}, [&] {
             // The set of displays is unchanged here, yet "endpoints" is announced, since the list
             // is set again on every look.
             displays->moveAppWindow();
             settle();
           },
           {"endpoints"}},
          {"the menu stops browsing and the display goes", {}, [&] {
             // Browsing ends before the display goes, so the removal must not be announced and
             // "Left" remains in the list.
             local->endBrowsing();
             displays->disconnectDisplay(left);
             settle();
           },
           {}},
      },
  });
  EXPECT_EQ(titles(*local), std::vector<std::string>{"Left"}) << "the last list stays";

  const auto browser = remote->browser();
  const auto remoteKeys = lvmCheckObservableKeys({
      "LVMConcreteRemoteSecondaryContentEndpointProvider",
      [&]() -> PFObservable& { return *remote; },
      LVMSecondaryContentEndpointProviderBase::observableKeys(),
      {endpointsOf(*remote)},
      {
          {"the menu starts browsing", {}, [&] {
             remote->beginBrowsing();
             // Stops short of the half-second period, so no fetch has come yet and nothing may be
             // announced.
             advance(0.4);
           },
           {}},
          {"the first fetch finds the screen receivers", {}, [&] {
             // 0.4 + 0.1 reaches the half second and the first fetch. Another 0.5 in the following
             // step brings a second fetch with the same receivers, which must stay quiet.
             advance(0.1);
             EXPECT_EQ(titles(*remote), (std::vector<std::string>{"Class TV", "Plain TV"}));
           },
           {"endpoints"}},
          {"the next fetch finds the same", {}, [&] { advance(0.5); }, {}},
          {"the menu stops browsing", {}, [&] {
             // Unlike the local provider, this one announces its list when browsing ends.
             remote->endBrowsing();
             settle();
           },
           {"endpoints"}},
      },
  });
  const auto browserKeys = lvmCheckObservableKeys({
      "LVMConcreteMentorixBeamcastRouteBrowser",
      [&]() -> PFObservable& { return *browser; },
      LVMBeamcastRouteBrowserBase::observableKeys(),
      {{"routes", [&] { return lvm_observableValue(browser->routes()); }}},
      {
          {"browsing starts", {}, [&] {
             // The browser announces "routes" on starting, before any fetch has answered. The
             // provider in front of it announced nothing over the same 0.4 seconds.
             browser->startBrowsingForBeamcastRoutes();
             advance(0.4);
           },
           {"routes"}},
          {"the first fetch", {}, [&] { advance(0.1); }, {"routes"}},
          {"the next fetch finds the same", {}, [&] { advance(0.5); }, {}},
          {"browsing ends", {}, [&] { browser->stopBrowsingForBeamcastRoutes(); }, {"routes"}},
      },
  });

  auto shown = std::make_shared<LVMConcreteLocalSecondaryContentEndpoint>(left);
  // The display was unplugged in an earlier step, so it has to be connected again before anything
  // can be shown on it.
  displays->connectDisplay(left);
  settle();
  std::shared_ptr<LVMSecondaryContentConnectedEndpoint> connected;
  shown->connectToEndpointWithContentViewControllerBeamcastPasswordDelegateCompletion(
      card, {}, [&](const std::shared_ptr<LVMSecondaryContentConnectedEndpoint>& endpoint, const PFErrorRef&) {
        connected = endpoint;
      });
  // The completion has already run, since a display that is present needs no waiting. The cast
  // reaches the concrete type, whose keys are checked below.
  auto endpoint = std::dynamic_pointer_cast<LVMConcreteSecondaryContentConnectedEndpoint>(connected);
  ASSERT_NE(endpoint, nullptr);
  const auto endpointKeys = lvmCheckObservableKeys({
      "LVMConcreteSecondaryContentConnectedEndpoint",
      [&]() -> PFObservable& { return *endpoint; },
      LVMConcreteSecondaryContentConnectedEndpoint::observableKeys(),
      {{"connected", [&] { return PFValue(endpoint->isConnected()); }}},
      {
          {"the teacher stops showing", {}, [&] {
             // The endpoint stops being connected here. When the display goes in the next step, it
             // must not announce the same change a second time.
             endpoint->disconnect();
             settle();
           },
           {"connected"}},
          {"the display goes afterwards", {}, [&] {
             displays->disconnectDisplay(left);
             settle();
           },
           {}},
      },
  });
  RecordProperty("observableKeys",
                 static_cast<int>(localKeys.keys + remoteKeys.keys + browserKeys.keys + endpointKeys.keys));
}

}  // namespace secondary_content_test

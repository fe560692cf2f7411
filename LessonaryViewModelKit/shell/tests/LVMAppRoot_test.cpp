// The app root as the stand-in app runs it over the real daemon: the
// configuration pump and what the main windows show, the activity assertion
// that keeps the daemon alive, and the window kinds it hands over and wires.
#include <gtest/gtest.h>

#include <algorithm>

#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/live_agenda/model/LVMAgendaAlertWindow.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowHandOff.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "LessonaryViewModelKit/session/factory/LVMConcreteClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"
#include "LessonaryViewModelKit/session/invite/LVMInviteStudentsActionViewModel.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "LessonaryViewModelKit/shell/home/LVMHomeViewModel.h"
#include "LessonaryViewModelKit/shell/main_window/LVMWelcomeScreenViewModel.h"
#include "LessonaryViewModelKit/shell/menu/LVMConcreteSystemMenuViewModel.h"
#include "LessonaryViewModelKit/shell/tests/LVMShellTestSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "app/LSAUserNotifications.h"
#include "app/LSAWorkspace.h"
#include "app/testing/LSAAgendaDocumentOpening.h"
#include "platform/foundation/PFUserActivity.h"
#include "platform/lessonarykit/configuration/LSKEDUPayloadKeys.h"
#include "platform/lessonarykit/student/LSKSimulatedStudentUser.h"

namespace {

using Main = LVMMainWindowViewModel;

// Drives the app root through a launch and checks what reaches the windows, the daemon, the
// workspace and the menu. Tests first put the default, profile, class or platform in place, then
// trigger the root, then drain the main loop or wait on a condition, because the pump and the
// hand-overs finish later than the call that starts them. The fields belong to the two Open in
// Class tests, which fill them through prepareClassAndAgenda; in the other tests they stay null
// and zero.
class LVMAppRootTest : public LVMShellAppTest {
 protected:
  // A class to run and an open agenda to run in it.
  void prepareClassAndAgenda() {
    // Enrolling comes first because the course below is built from courseIdentifier. A fatal
    // assertion inside a helper returns only from that helper, so the failure flag has to be
    // checked here and again in each test that calls this method.
    enrollClass({.folder = "shell-open-in-class", .courseName = "Biology"});
    if (HasFatalFailure()) return;
    course = std::make_shared<MXKCourse>(courseIdentifier, "Biology");
    document = LSAOpenAgendaDocument(createAgenda("In Class"));
    ASSERT_NE(document, nullptr);
    // Taken once the document is open, so that tests can state the count as a difference:
    // opensBefore while the editor still holds its open, opensBefore - 1 once the editor has
    // closed it.
    opensBefore = document->openCount();
  }
  // Accepts a null window, a window without a kind and a window of another kind, and answers null
  // for each, so a loop may call it on every window. The session pointer leads into the local copy
  // of the kind, which is why the shared view model is returned and not the pointer.
  static std::shared_ptr<LVMClassSessionViewModel> sessionOf(const std::shared_ptr<LSAWindow>& window) {
    auto kind = window ? window->kind() : std::nullopt;
    auto* session = kind ? std::get_if<LVMWindowKind::ClassSession>(&kind->value) : nullptr;
    return session ? session->viewModel : nullptr;
  }
  std::shared_ptr<MXKCourse> course;
  std::shared_ptr<LSALiveAgendaDocument> document;
  int opensBefore = 0;
};

TEST_F(LVMAppRootTest, OpenInClassFromAnEditorWindowOpensTheClassWindowWithTheAgendaAndTheEditorClosesOnce) {
  prepareClassAndAgenda();
  if (HasFatalFailure()) return;
  auto editorWindow = openWindow([&] { root()->openNewAgendaEditor(document); });
  ASSERT_NE(editorWindow, nullptr);
  // The kind has to stay in a local of its own: editor points into it. The container is then
  // copied out as a shared pointer, so it can still be asked about its closing after the window is
  // gone.
  auto kind = editorWindow->kind();
  auto* editor = kind ? std::get_if<LVMWindowKind::AgendaEditor>(&kind->value) : nullptr;
  ASSERT_NE(editor, nullptr);
  auto container = editor->viewModel;

  // The class window opens, and beside it the agenda window of the agenda
  // the class now runs.
  container->openAgendaIn(course);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  std::shared_ptr<LSAWindow> classWindow, agendaWindow;
  // Windows are told apart by their kind and not by their position, so the order in which the
  // class and agenda windows open does not matter. A second match would replace the first; the
  // count of three below (editor, class, agenda) rules that out.
  for (const auto& window : windows()) {
    auto opened = window->kind();
    if (sessionOf(window)) classWindow = window;
    if (opened && std::holds_alternative<LVMWindowKind::AgendaDetail>(opened->value)) agendaWindow = window;
  }
  EXPECT_EQ(windows().size(), 3u);
  EXPECT_NE(agendaWindow, nullptr);
  auto session = sessionOf(classWindow);
  // Fatal, unlike the agenda window's check, because the session is dereferenced in the lines that
  // follow.
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->courseIdentifier()->isEqual(*courseIdentifier));
  ASSERT_NE(session->whiteboard()->liveAgenda(), nullptr) << "the class runs the agenda";
  // The document reaches the class through one hand-over. Its open count is checked separately
  // below and has not moved, so handing it over neither opens it again nor closes it for the
  // editor.
  EXPECT_EQ(document->handedToClassSessionCount(), 1);
  // The open class window holds a claim on the session's flame. The class ends when that claim is
  // given back, so a class window without one would show a class that nothing keeps running.
  EXPECT_TRUE(session->whiteboard()->flame()->hasClaims());
  EXPECT_NE(editorWindow->state(), LVMWindowState::closed) << "on the desktop the editor stays beside the class";
  EXPECT_EQ(document->openCount(), opensBefore);

  // The teacher closes the editor's window: the editor closes its document
  // once, and its dismissal finds the window already closed.
  editorWindow->close();
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  // Two paths lead to a close here, the window going away and the editor's own dismissal. If both
  // closed the document, the count would read opensBefore - 2.
  EXPECT_EQ(document->openCount(), opensBefore - 1);
  EXPECT_TRUE(container->initiatedClose());
  // Taken once into a local because std::count needs both iterators from the same vector.
  const auto left = windows();
  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(std::count(left.begin(), left.end(), classWindow), 1);
}

// Two windows compete for the alert. With nothing presented in the home, the agenda window wins;
// once the home presents the class, the main window wins, although the agenda window was the last
// one brought to the foreground. The test runs as the tablet because there a class is presented
// inside the home instead of in a window of its own.
TEST_F(LVMAppRootTest, TheTimerAlertGoesToTheMainWindowWhoseHomePresentsTheClassBeforeAnAgendaWindow) {
  enrollClass({.folder = "shell-alert-window", .courseName = "Biology"});
  if (HasFatalFailure()) return;
  app->platform()->setTablet(true);
  // With the launch already recorded, a successful pump leads straight to the home. Without it the
  // main window would show the welcome screen and the check for Home content would fail.
  setDefault(MXKLessonaryHasLaunchedBeforeKey, PFValue(true));
  app->windows()->openWindowForBehavior(nullptr, LVMWindowOpenBehavior::default_);
  // Read right after the opening, while the new window is still the last in the list. Its kind is
  // then replaced by an agenda window's; a null view model is enough, since the query is expected
  // to find the window all the same.
  auto agendaWindow = windows().back();
  agendaWindow->setKind(LVMWindowKind{LVMWindowKind::AgendaDetail{nullptr}});
  auto mainWindow = openWindow([&] { root()->openNewMainWindow(); });
  auto main = mainOf(mainWindow);
  ASSERT_NE(main, nullptr);
  root()->configure();
  ASSERT_TRUE(waitForPump());
  ASSERT_TRUE(std::holds_alternative<Main::Home>(main->content()));
  auto home = main->homeViewModel();
  // A home passes its staged modal on to modalContent only once it has been shown, and the class
  // checked further down is read from modalContent.
  home->setVisible(true);
  // Opening the main window came later, so the agenda window is brought forward again. That gives
  // it the better position before the class is presented and makes the later change of answer
  // depend on the home's modal alone.
  agendaWindow->moveToState(LVMWindowState::foregrounded);
  ASSERT_EQ(lvm_firstAgendaAlertPresentableWindow(*app->windows()), agendaWindow) << "a home with nothing presented";

  auto session = whiteboard()->classSessionViewModelFactory()->makeClassSessionViewModelFor(courseIdentifier);
  // Calls the home as its class list does when a class is chosen, so the session takes the usual
  // way into the home's modal.
  home->classesViewModelWantsTransitionToClassSessionViewModel(*home->classesViewModel(), session);
  ASSERT_TRUE(std::holds_alternative<LVMHomeViewModel::ClassSessionModal>(home->modalContent()));
  EXPECT_EQ(lvm_firstAgendaAlertPresentableWindow(*app->windows()), mainWindow);
}

TEST_F(LVMAppRootTest, OnTheTabletOpenInClassReplacesTheHomesEditorWithTheClass) {
  prepareClassAndAgenda();
  if (HasFatalFailure()) return;
  // The platform is switched before the main window and the editor are made, because it decides
  // whether editors and classes open as windows or as modals of the home.
  app->platform()->setTablet(true);
  auto mainWindow = openWindow([&] { root()->openNewMainWindow(); });
  auto main = mainOf(mainWindow);
  auto home = main ? main->homeViewModel() : nullptr;
  ASSERT_NE(home, nullptr);
  home->openAgendaEditorFor(document, false);
  // Points into the home's staged modal, which the class replaces later on. The container is
  // therefore copied out before openAgendaIn is called, and staged must not be read after that
  // call.
  auto* staged = std::get_if<LVMHomeViewModel::AgendaEditorModal>(&home->stagedModalContent());
  ASSERT_NE(staged, nullptr);
  auto container = staged->viewModel;

  // Off the desktop the editor closes first; the home then stages the class.
  container->openAgendaIn(course);
  // The staged modal is read instead of modalContent because this home is never made visible.
  // Waiting on the condition covers both steps, the closing of the editor and the staging of the
  // class that follows it.
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<LVMHomeViewModel::ClassSessionModal>(home->stagedModalContent()); }));
  const auto& modal = std::get<LVMHomeViewModel::ClassSessionModal>(home->stagedModalContent());
  ASSERT_NE(modal.viewModel, nullptr);
  EXPECT_TRUE(modal.viewModel->courseIdentifier()->isEqual(*courseIdentifier));
  EXPECT_NE(modal.viewModel->whiteboard()->liveAgenda(), nullptr) << "the class runs the agenda";
  // Here the count drops as part of Open in Class itself. On the desktop the same action leaves it
  // at opensBefore until the teacher closes the editor's window.
  EXPECT_EQ(document->openCount(), opensBefore - 1) << "the editor closed its document once";
  EXPECT_EQ(windows().size(), 1u) << "the class is presented in this window";
}

TEST_F(LVMAppRootTest, AFreshInstallWelcomesTheTeacherAndContinueLeadsHomeForGood) {
  auto window = openWindow([&] { root()->openNewMainWindow(); });
  ASSERT_NE(window, nullptr);
  auto main = mainOf(window);
  ASSERT_NE(main, nullptr);
  EXPECT_NE(contentOf<Main::NoContent>(window), nullptr) << "nothing while the configuration is pumped";
  EXPECT_EQ(app->mainWindowConfigurations(), std::vector<int>{0});
  EXPECT_EQ(app->notifications()->pendingRemovals(), 1);
  EXPECT_EQ(app->notifications()->deliveredRemovals(), 1);

  int published = 0;
  // The count includes the value delivered on subscribing. It reaches 2 after the first pump: the
  // empty content at the time of subscribing, then the welcome screen.
  auto counting = main->contentPublisher().sink([&](const Main::Content&) { ++published; });
  root()->configure();
  ASSERT_TRUE(waitForPump());
  ASSERT_TRUE(std::holds_alternative<LVMLessonaryViewModel::Succeeded>(root()->pumpState()));
  auto* welcome = contentOf<Main::Welcome>(window);
  ASSERT_NE(welcome, nullptr);
  // Copied out of the content because Continue replaces the Welcome case with Home, after which
  // the welcome pointer no longer leads to a live value.
  auto welcomeScreen = welcome->viewModel;
  EXPECT_EQ(welcomeScreen->welcomeLabel(), "Welcome to \nLessonary");
  EXPECT_EQ(welcomeScreen->continueButton()->title(), "Continue");
  EXPECT_EQ(published, 2);
  // Told to the window directly, since the root passes an outcome on only when its own state
  // changes. The window has to notice by itself that the welcome screen is already showing.
  main->applicationDidConfigure();
  EXPECT_EQ(published, 2) << "a second success publishes nothing";

  welcomeScreen->continueButton()->select();
  // This default is what a later success looks at to choose between welcome and home, so the
  // second half of the test, after the relaunch, depends on Continue having written it.
  EXPECT_EQ(MXK::P()->userDefaults()->objectForKey(MXKLessonaryHasLaunchedBeforeKey), PFValue(true));
  auto* home = contentOf<Main::Home>(window);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->viewModel, main->homeViewModel());

  relaunch();
  auto next = openWindow([&] { root()->openNewMainWindow(); });
  root()->configure();
  ASSERT_TRUE(waitForPump());
  EXPECT_NE(contentOf<Main::Home>(next), nullptr) << "the next launch goes straight home";
}

// What the main window compares of its content: the case and the object
// it shows (the same home coming back is no new object).
PFValue contentValue(const Main::Content& content) {
  // Each case is read through the member it has: InvalidConfiguration carries an alert, NoContent
  // carries nothing, and the remaining cases carry a viewModel. A new case without a viewModel
  // will not compile until it gets a branch here.
  PFValue shown = std::visit(
      [](const auto& value) -> PFValue {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, Main::NoContent>)
          return PFValue();
        else if constexpr (std::is_same_v<Case, Main::InvalidConfiguration>)
          return lvm_observableValue(value.alert);
        else
          return lvm_observableValue(value.viewModel);
      },
      content);
  // Both parts are needed. The index tells the cases apart even where no object is shown, and the
  // object tells two values of the same case apart, for instance two different alerts.
  return PFValue(PFValue::Array{PFValue(static_cast<std::int64_t>(content.index())), shown});
}

// A main window bound as the app's window binds to it, through every move
// of its content table: each outcome of the pump the root tells it, and
// the teacher's Continue, publish once where the content changes and not
// at all where it stays.
TEST_F(LVMAppRootTest, TheMainWindowPublishesItsContentOncePerMoveOfItsTable) {
  auto window = openWindow([&] { root()->openNewMainWindow(); });
  auto main = mainOf(window);
  ASSERT_NE(main, nullptr);
  // The root tells its windows only when its pump state changes; a repeated
  // outcome is told to the window itself.
  const auto invalid = [&] {
    // Goes through the root and reaches the window because both uses in the table follow a
    // successful pump, so the root's state really changes from succeeded to failed.
    root()->configurationPipelineConfigurationIsInvalidWithError(
        *root()->configurationPipeline(), PFError::errorWithDomain(MXKErrorDomain, MXKErrorCodeSharedDeviceUnsupported));
  };
  const auto otherFailure = [&] {
    PFLogCapture capture;
    // The first argument says whether the configuration was invalid. With false the window only
    // logs and keeps its content; with true it moves to the alert. The capture lives inside the
    // lambda, so each use checks the log of its own call.
    main->applicationConfigurationDidFail(false, PFError::errorWithDomain(MXKErrorDomain, 1));
    EXPECT_TRUE(capture.contains("Failed to write configuration with error:"));
  };
  const auto pump = [&] {
    root()->configure();
    // Waiting for the succeeded state proves a new pump only if the root was not in it before.
    // Both uses keep to that: one is the first pump of the launch, the other follows an invalid
    // profile. Used right after a success, the wait would end at once.
    ASSERT_TRUE(waitFor([&] { return std::holds_alternative<LVMLessonaryViewModel::Succeeded>(root()->pumpState()); }));
  };
  // Each row gives a label, an action and the names expected to publish during it; an empty list
  // means nothing may. Rows build on each other and cannot be reordered: the content goes from
  // nothing to welcome, home, alert, home, welcome, alert and home again, which makes the seven
  // rows that list "content".
  const auto figures = lvmCheckPublishedValues({
      "LVMMainWindowViewModel",
      {lvmPublished("content", [=] { return main->contentPublisher(); }, [=] { return main->content(); },
                    contentValue)},
      {
          {"another failure while nothing is shown", otherFailure, {}},
          {"the first pump of a fresh install succeeds", pump, {"content"}},
          {"it succeeds again while the welcome shows", [&] { main->applicationDidConfigure(); }, {}},
          {"another failure while the welcome shows", otherFailure, {}},
          {"the teacher presses Continue",
           [&] {
             // The content is looked up when the row runs and not when the table is built, as the
             // welcome screen does not exist before the first pump has succeeded.
             ASSERT_NE(contentOf<Main::Welcome>(window), nullptr);
             contentOf<Main::Welcome>(window)->viewModel->continueButton()->select();
           },
           {"content"}},
          {"Continue is pressed again", [&] { main->welcomeScreenViewModel()->continueButton()->select(); }, {}},
          {"a success while the home shows", [&] { main->applicationDidConfigure(); }, {}},
          {"the profile turns out invalid", invalid, {"content"}},
          {"it is invalid again",
           [&] {
             main->applicationConfigurationDidFail(true,
                                                   PFError::errorWithDomain(MXKErrorDomain, MXKErrorCodeSharedDeviceUnsupported));
           },
           {}},
          {"another failure while the alert shows", otherFailure, {}},
          {"the next pump succeeds", pump, {"content"}},
          {"the launch record is gone and the window is configured",
           [&] {
             // Clearing the record sends a window that already shows its home back to the welcome
             // screen, so the default is looked at on each success and not only on the first.
             setDefault(MXKLessonaryHasLaunchedBeforeKey, PFValue(false));
             main->applicationDidConfigure();
           },
           {"content"}},
          {"the profile is invalid while the welcome shows", invalid, {"content"}},
          {"Continue is pressed under the alert",
           [&] { main->welcomeScreenViewModel()->continueButton()->select(); }, {"content"}},
      },
  });
  // The last row pressed Continue while the alert covered the welcome screen. That press leads
  // home too, so the table ends on Home and not on the alert.
  ASSERT_NE(contentOf<Main::Home>(window), nullptr);
  EXPECT_EQ(contentOf<Main::Home>(window)->viewModel, main->homeViewModel()) << "the same home throughout";
  RecordProperty("publishedValues", static_cast<int>(figures));
}

TEST_F(LVMAppRootTest, TheWelcomeNamesTheProductClassOfTheBuild) {
  for (bool tablet : {false, true}) {
    app->platform()->setTablet(tablet);
    // Made anew in each round, after the platform is switched, so that no text from the previous
    // round can be compared.
    LVMWelcomeScreenViewModel welcome;
    EXPECT_EQ(welcome.descriptionLabel(),
              std::string("Turn your ") + (tablet ? "Slatex" : "Deskon") +
                  " into a powerful teaching assistant, helping you guide your students through their lesson.");
  }
}

TEST_F(LVMAppRootTest, AnInvalidProfileShowsTheAlertOnceAndALaterSuccessBringsBackTheSameHome) {
  // Recorded up front so that the success at the end of the test leads to the home and not to the
  // welcome screen.
  setDefault(MXKLessonaryHasLaunchedBeforeKey, PFValue(true));
  // A profile whose teacher identity is in no keychain.
  writeProfile({{kLSKEDUPayloadCertificatePersistentIDKey, PFValue(PFData{1, 2, 3})},
                {kLSKEDUPayloadMemberCertificateAnchorPersistentIDKey, PFValue::array({PFValue(PFData{3})})}});
  auto window = openWindow([&] { root()->openNewMainWindow(); });
  auto main = mainOf(window);
  ASSERT_NE(main, nullptr);
  int published = 0;
  auto counting = main->contentPublisher().sink([&](const Main::Content&) { ++published; });

  root()->configure();
  ASSERT_TRUE(waitForPump());
  auto* failed = std::get_if<LVMLessonaryViewModel::Failed>(&root()->pumpState());
  ASSERT_NE(failed, nullptr);
  // The flag separates the two kinds of failure: only an invalid configuration replaces the
  // window's content, while others are logged. The error is printed with the check because a pump
  // can fail for other reasons.
  EXPECT_TRUE(failed->failure.configurationWasInvalid) << PFVerboseDescription(failed->failure.error);
  auto* invalid = contentOf<Main::InvalidConfiguration>(window);
  ASSERT_NE(invalid, nullptr);
  // Kept to compare identity later: the window has to go on showing this very alert, not an equal
  // new one. It also keeps choice valid, which points into the alert's kind.
  auto alert = invalid->alert;
  EXPECT_EQ(alert->title(), "Configuration Invalid");
  EXPECT_EQ(alert->subtitle(),
            "Lessonary must be configured with a valid education configuration profile. Contact your network "
            "administrator for assistance.");
  auto* choice = std::get_if<LVMNewAlertViewModel::Choice>(&alert->kind());
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->first.title(), "OK");
  EXPECT_EQ(choice->second.title(), "Help");

  // The same error again is told to nobody; another invalid one keeps the alert.
  auto& pipeline = *root()->configurationPipeline();
  // The second call below carries a different error, so the root's state does change; that the
  // count stays at this value shows the window itself keeping its alert.
  const int shown = published;
  root()->configurationPipelineConfigurationIsInvalidWithError(pipeline, failed->failure.error);
  root()->configurationPipelineConfigurationIsInvalidWithError(
      pipeline, PFError::errorWithDomain(MXKErrorDomain, MXKErrorCodeSharedDeviceUnsupported));
  EXPECT_EQ(published, shown);
  ASSERT_NE(contentOf<Main::InvalidConfiguration>(window), nullptr);
  EXPECT_EQ(contentOf<Main::InvalidConfiguration>(window)->alert, alert);
  // A window configured now shows the alert at once.
  auto second = openWindow([&] { root()->openNewMainWindow(); });
  // No new pump runs for this window. It learns of the failure from the state the root has kept,
  // without which it would stay empty until the next pump.
  EXPECT_NE(contentOf<Main::InvalidConfiguration>(second), nullptr);

  // Help opens the device-management help page and leaves the alert up.
  choice->second.select();
  // Nothing has been opened earlier in this test, so a non-empty list can only come from the Help
  // button.
  ASSERT_TRUE(waitFor([&] { return !app->workspace()->opened().empty(); }));
  EXPECT_EQ(app->workspace()->opened().back().absoluteString(),
            "https://help.vorel.com/guide/deployment-education/edug1b9b4f8a");
  EXPECT_EQ(contentOf<Main::InvalidConfiguration>(window)->alert, alert);

  // Any other failure is only logged.
  {
    PFLogCapture capture;
    root()->configurationPipelineUnknownPumpingErrorOccurred(pipeline, PFError::errorWithDomain(MXKErrorDomain, 1));
    EXPECT_TRUE(capture.contains("Failed to write configuration with error:"));
  }
  EXPECT_NE(contentOf<Main::InvalidConfiguration>(window), nullptr);

  // The profile mended, the next pump brings the same home back.
  std::remove(lvm_shellTestProfilePath().c_str());
  root()->configure();
  ASSERT_TRUE(waitFor([&] { return contentOf<Main::Home>(window) != nullptr; }));
  EXPECT_EQ(contentOf<Main::Home>(window)->viewModel, main->homeViewModel());
  // The window opened during the failure is told of the success as well, so recovery is not
  // limited to the windows that were there when the profile was first refused.
  EXPECT_NE(contentOf<Main::Home>(second), nullptr);
}

TEST_F(LVMAppRootTest, HelpOpensTheWelcomePageOfTheBuildOnTheHelpSiteOfTheSetting) {
  struct Case {
    bool tablet;
    const char* base;
    const char* opened;  // none: nothing may be opened
  };
  // The rows vary the platform and the base. The platform changes the last part of the path, a
  // missing base falls back to the default site, and a base with a path of its own keeps it: /docs
  // is followed by /guide. The plain http base opens nothing at all.
  const Case cases[] = {
      {false, nullptr, "https://help.vorel.com/guide/lessonary/welcome/deskon"},
      {true, nullptr, "https://help.vorel.com/guide/lessonary/welcome/slaterix"},
      {false, "https://help.school.example/docs", "https://help.school.example/docs/guide/lessonary/welcome/deskon"},
      {false, "http://help.school.example/", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opened ? c.opened : "refused");
    app->platform()->setTablet(c.tablet);
    // All rows share one app, so each sets both the platform and the base. A null base is stored
    // as an empty value, which stops a base from an earlier row reaching the next one.
    setDefault("LVMHelpSiteBaseURL", c.base ? PFValue(c.base) : PFValue());
    const auto before = app->workspace()->opened().size();
    root()->showHelp();
    // Drained before counting, mainly for the refused row: without it, a page opened late would be
    // missed and the unchanged count would prove nothing.
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
    ASSERT_EQ(app->workspace()->opened().size(), before + (c.opened ? 1 : 0));
    if (c.opened) {
      EXPECT_EQ(app->workspace()->opened().back().absoluteString(), c.opened);
    }
  }
}

TEST_F(LVMAppRootTest, TheAssertionKeepsTheDaemonAliveAndItsReleaseEndsItOnItsKeepAlive) {
  // Called only for its effect. Nothing has asked for the root yet, and it is the root that takes
  // the assertion.
  root();
  ASSERT_TRUE(waitFor([&] { return heldAssertions() == 1; })) << "taken at once in the foreground";
  // The desktop build holds it in the background too.
  app->application()->enterBackground();
  // Twice the keep-alive is more than the daemon waits after a release, so if the desktop had let
  // go in the background, an exit would have been recorded by now.
  clock.advance(2 * MXKTogglableApplicationActivityAssertion::kKeepAliveTimeOut);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(heldAssertions(), 1);
  EXPECT_TRUE(lvm_shellTestExits().empty());
  // Returns to the foreground before the platform changes, so that the next enterBackground is a
  // real transition, made under the tablet's rule.
  app->application()->enterForeground();

  // The tablet build lets go in the background: the daemon ends its keep-alive later.
  app->platform()->setTablet(true);
  app->application()->enterBackground();
  ASSERT_TRUE(waitFor([&] { return heldAssertions() == 0; }));
  const double released = clock.clock().now();
  // Tests both sides of the limit on the test's own clock: at the timeout minus 1 the daemon must
  // still run, and advancing by 1 more must end it. The difference checked below is therefore
  // exactly the timeout, with no tolerance for real time passing.
  clock.advance(MXKTogglableApplicationActivityAssertion::kKeepAliveTimeOut - 1);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(lvm_shellTestExits().empty());
  clock.advance(1);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  // Fatal because the next line reads the first entry.
  ASSERT_EQ(lvm_shellTestExits().size(), 1u);
  EXPECT_DOUBLE_EQ(lvm_shellTestExits()[0] - released, MXKTogglableApplicationActivityAssertion::kKeepAliveTimeOut);

  // Back in the foreground it is taken again; termination gives it up for good.
  app->application()->enterForeground();
  ASSERT_TRUE(waitFor([&] { return heldAssertions() == 1; }));
  app->application()->terminate();
  EXPECT_FALSE(root()->activityAssertion()->isValid());
}

TEST_F(LVMAppRootTest, AClassWindowRunsItsClassUntilItClosesAndTakesTheStudentScreensWithIt) {
  enrollClass({.folder = "shell-class", .courseName = "Biology"});
  auto session = whiteboard()->classSessionViewModelFactory()->makeClassSessionViewModelFor(courseIdentifier);
  // Held separately from the session, so that its claims can still be read after the window has
  // closed.
  auto flame = session->whiteboard()->flame();
  auto classWindow = openWindow([&] { root()->openClassSession(session, nullptr); });
  ASSERT_NE(classWindow, nullptr);
  auto kind = classWindow->kind();
  ASSERT_TRUE(kind);
  auto* shown = std::get_if<LVMWindowKind::ClassSession>(&kind->value);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->viewModel, session) << "the very view model";
  EXPECT_TRUE(flame->hasClaims());
  // The class window answers the app's menu bar: a class without
  // invitations retitles Invite Students while its window is open.
  const auto& inviteCommand = LVMConcreteSystemMenuViewModel::shared()->inviteStudentsKeyCommand();
  auto concrete = std::dynamic_pointer_cast<LVMConcreteClassSessionViewModel>(session);
  ASSERT_NE(concrete, nullptr);
  ASSERT_NE(concrete->navigationToolbarViewModel(), nullptr);
  EXPECT_EQ(inviteCommand->title(), "Add Students");
  // Drops the extra reference left by the cast. The end of the test needs the session to be
  // released, and a forgotten reference here would keep the menu title at "Add Students".
  concrete = nullptr;
  // The class becomes active in the daemon some time after its window opens; until then the
  // identifier can be null, hence the check before comparing.
  ASSERT_TRUE(waitFor([&] {
    auto active = hub()->activeCourseIdentifier();
    return active && active->isEqual(*courseIdentifier);
  }));

  auto member = MXKClassMember::initWithStudentIdentifier("student-1");
  auto course = std::make_shared<MXKCourse>(courseIdentifier, "shell");
  auto screen = openWindow([&] { root()->openNewClassMemberScreenWindow(member, course, flame); });
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(lvm_firstScreenWindow(*app->windows(), *member, *course), screen);

  // Closing the class window gives its claim back: the class ends, and its
  // student screens close with it.
  classWindow->close();
  // The claim and the student screen are checked straight after close(), with no draining in
  // between, so both have to go during the call. The daemon's active class is cleared later, which
  // is why only that check waits.
  EXPECT_FALSE(flame->hasClaims());
  EXPECT_EQ(screen->state(), LVMWindowState::closed);
  EXPECT_TRUE(waitFor([&] { return hub()->activeCourseIdentifier() == nullptr; }));
  EXPECT_TRUE(windows().empty());
  // Once nothing holds the closed window, its class no longer answers.
  session = nullptr;
  // This copy of the window's kind holds the session's view model too, so it has to be emptied
  // along with session and classWindow. The shown pointer leads into it and must not be used from
  // here on.
  kind = std::nullopt;
  classWindow = nullptr;
  EXPECT_EQ(inviteCommand->title(), "Invite Students");
}

// The invite sheet of a class window tells the app's menu bar about its
// selection: the menu's count follows the students the sheet picks.
TEST_F(LVMAppRootTest, TheMenuBarCountsTheStudentsTheInviteSheetSelects) {
  enrollClass({.folder = "shell-invite", .courseName = "Music", .devices = devicesOfProfiles(1)});
  auto session = whiteboard()->classSessionViewModelFactory()->makeClassSessionViewModelFor(courseIdentifier);
  auto classWindow = openWindow([&] { root()->openClassSession(session, nullptr); });
  ASSERT_NE(classWindow, nullptr);
  // Newcomers join a running class, so the test waits until the hub has an active course and the
  // class has a local address before it goes on to the invite sheet.
  ASSERT_TRUE(waitFor([&] { return hub()->activeCourseIdentifier() && mxk_localClassAddress(*hub()); }));
  auto classWhiteboard = session->whiteboard();
  ASSERT_TRUE(waitFor([&] { return classWhiteboard->classSessionController()->course() != nullptr; }));
  auto provider = classWhiteboard->inviteStudentsViewModelProvider();
  ASSERT_NE(provider, nullptr);
  auto sheet = provider->viewModel();

  const auto& menu = *LVMConcreteSystemMenuViewModel::shared();
  const auto& count = menu.numStudentsSelectedLabel();
  EXPECT_EQ(count->title(), "No students selected");
  sheet->startBroadcasting();
  ASSERT_TRUE(waitWhileNotifying([&] { return hub()->invitationSessionIsActive(); }));
  // Each student is scripted with the PIN the sheet shows, read once the invitation session is
  // active. The two numbers differ so that two separate newcomers arrive.
  ASSERT_NE(newcomer("shell-invite", 7, std::make_shared<LSKScriptedStudentUser>(sheet->pin())), nullptr);
  ASSERT_NE(newcomer("shell-invite", 8, std::make_shared<LSKScriptedStudentUser>(sheet->pin())), nullptr);
  ASSERT_TRUE(waitWhileNotifying([&] { return sheet->classMemberViewModels().size() == 2; }));

  // Waiting students come selected; the teacher leaves one out.
  auto grid = sheet->classMemberGridViewModel();
  // Traces the three forms of the label: two students give "2 Students Selected", deselecting the
  // first gives the singular "1 Student Selected", and clearing the rest gives "No students
  // selected" instead of a zero.
  ASSERT_EQ(grid->selectedClassMembers().size(), 2u);
  EXPECT_EQ(count->title(), "2 Students Selected");
  grid->classMemberCells().front()->toggleSelection();
  EXPECT_EQ(count->title(), "1 Student Selected");
  grid->clearSelection();
  EXPECT_EQ(count->title(), "No students selected");
  sheet->cancel();
}

TEST_F(LVMAppRootTest, AnEscrowedKindGoesToTheFirstWindowOnlyAndAStrangerGetsAFreshMainWindow) {
  auto home = LVMHomeViewModel::make();
  auto main = LVMMainWindowViewModel::make(home);
  // The activity stands for the window kind while it is on its way to a window. The window that
  // takes it must show the same main view model object, not a rebuilt one, which is what the
  // comparison with main checks.
  auto activity = lvm_forWindowKind(LVMWindowKind{LVMWindowKind::Main{main}});
  app->windows()->openWindowForBehavior(activity, LVMWindowOpenBehavior::default_);
  ASSERT_EQ(windows().size(), 1u);
  EXPECT_EQ(mainOf(windows()[0]), main);

  // The same activity again, and a window without one: fresh main windows.
  app->windows()->openWindowForBehavior(activity, LVMWindowOpenBehavior::default_);
  auto stranger = app->windows()->restoreWindow("unknown-window");
  EXPECT_FALSE(root()->windowPersistentIdentifierHasContentToRestore("unknown-window"));
  ASSERT_EQ(windows().size(), 3u);
  // Each window must have a main view model, and it must not be the one already given away;
  // sharing that would leave two windows driving a single home.
  for (const auto& window : {windows()[1], stranger}) {
    ASSERT_NE(mainOf(window), nullptr);
    EXPECT_NE(mainOf(window), main);
  }
  // Counts all three windows, the one that took the handed-over kind as well as the two that got
  // fresh main windows.
  EXPECT_EQ(app->mainWindowConfigurations().size(), 3u);
}

}  // namespace

/*
 * Turns pipeline outcomes and window requests into what the app's windows show. A new window
 * passes through configureWindowActivity, fetchContentFor, install and wire, in that order; the
 * openers build a kind and hand it over for a window of its own. The pump state is the shared
 * piece: an outcome is stored and pushed to the main windows already open, and wire gives the
 * stored state to a main window installed later. Window callbacks hold weak references, so a late
 * one finds its target gone and does nothing. setUp has to follow construction, because it needs
 * the shared owner that make creates.
 */
#include "LessonaryViewModelKit/shell/root/LVMLessonaryViewModel.h"

#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMAppStatePrimitives.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindow.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowHandOff.h"
#include "LessonaryViewModelKit/live_agenda/window/LVMAgendaWindowViewModel.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowPrimitives.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"
#include "LessonaryViewModelKit/shell/home/LVMHomeViewModel.h"
#include "LessonaryViewModelKit/shell/main_window/LVMMainWindowViewModel.h"
#include "LessonaryViewModelKit/shell/restoration/LVMAgendaEditorWindowRestoration.h"
#include "LessonaryViewModelKit/shell/root/LVMShellDocumentImporterWindows.h"
#include "LessonaryViewModelKit/shell/windows/LVMWindowQueries.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecyclePrimitives.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecycleRelay.h"
#include "MentorixKit/core/primitives/MXKApplicationPrimitives.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "MentorixKit/core/primitives/MXKUserNotificationPrimitives.h"
#include "MentorixKit/core/primitives/MXKWorkspacePrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKTogglableApplicationActivityAssertion.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFUserActivity.h"

// The help site's address, a user default so that a school can point it elsewhere.
inline constexpr const char* LVMHelpSiteBaseURLKey = "LVMHelpSiteBaseURL";
// Used when the setting holds no string value. It already ends in a slash, so showHelpPage appends
// the page's path to it unchanged.
inline constexpr const char* LVMDefaultHelpSiteBaseURL = "https://help.vorel.com/";

namespace {

// Null when there is no application object, so both callers check before they add or remove the
// observer.
std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecyclePrimitives() {
  auto application = MXK::P()->UI()->application();
  return application ? application->lifecycle() : nullptr;
}

bool isTablet() { return MXK::P()->platform()->isTabrix(); }

// StillPumping matches neither branch and leaves the window as it is, so a main window wired
// before the first outcome simply waits for updateWindowViewModels.
void applyPumpState(LVMMainWindowViewModel& window, const LVMLessonaryViewModel::PumpState& state) {
  if (std::holds_alternative<LVMLessonaryViewModel::Succeeded>(state)) return window.applicationDidConfigure();
  if (auto* failed = std::get_if<LVMLessonaryViewModel::Failed>(&state))
    window.applicationConfigurationDidFail(failed->failure.configurationWasInvalid, failed->failure.error);
}

}  // namespace

// Comparing the variant index first means that once the left side is Failed the right side is too,
// so the second get_if cannot give null. Errors match when they are the same object, when both are
// null, or when isEqual says so; one null error against a real one is a difference.
bool LVMLessonaryViewModel::pumpStatesAreEqual(const PumpState& a, const PumpState& b) {
  if (a.index() != b.index()) return false;
  auto* left = std::get_if<Failed>(&a);
  if (!left) return true;
  auto* right = std::get_if<Failed>(&b);
  if (left->failure.configurationWasInvalid != right->failure.configurationWasInvalid) return false;
  const auto& e0 = left->failure.error;
  const auto& e1 = right->failure.error;
  return e0 == e1 || (e0 && e1 && e0->isEqual(*e1));
}

std::shared_ptr<LVMLessonaryViewModel> LVMLessonaryViewModel::make() {
  auto root = std::make_shared<LVMLessonaryViewModel>();
  root->setUp();
  return root;
}

// The assertion exists from construction onwards, so the lifecycle methods and the destructor use
// it without a null check and ask only whether it is still valid.
LVMLessonaryViewModel::LVMLessonaryViewModel()
    : activityAssertion_(std::make_shared<MXKTogglableApplicationActivityAssertion>(LVM::WB()->daemonProxy())) {}

void LVMLessonaryViewModel::setUp() {
  PF_ASSERT_MAIN_THREAD();
  // The relay is given only a weak reference to the root, so the lifecycle primitives can hold the
  // relay without keeping the root alive. Taking that reference needs an existing shared owner,
  // which is why this is not done in the constructor.
  lifecycleRelay_ = std::make_shared<MXKApplicationLifecycleRelay>(weakAs<LVMLessonaryViewModel>());
  auto lifecycle = lifecyclePrimitives();
  if (!lifecycle) return;
  lifecycle->addLifecycleObserver(lifecycleRelay_);
  // An app that is already in the foreground has passed the event the observer waits for, so the
  // handler is called by hand to resume the assertion.
  if (lifecycle->isApplicationForegrounded()) applicationWillEnterForeground();
}

// The relay is kept as a member so that the very object registered in setUp can be taken off
// again. The validity check covers the tablet, where applicationWillTerminate may already have
// invalidated the assertion.
LVMLessonaryViewModel::~LVMLessonaryViewModel() {
  if (auto lifecycle = lifecyclePrimitives()) lifecycle->removeLifecycleObserver(lifecycleRelay_);
  if (activityAssertion_->isValid()) activityAssertion_->invalidate();
}

// The root passes itself as the delegate through shared_from_this, so the first call has to come
// when a shared pointer already owns the root, not from the constructor or destructor.
const std::shared_ptr<MXKConfigurationPipeline>& LVMLessonaryViewModel::configurationPipeline() {
  if (!configurationPipeline_)
    configurationPipeline_ = MXKConfigurationPipeline::pipelineWithDaemonProxyDelegate(
        LVM::WB()->daemonProxy(), std::static_pointer_cast<LVMLessonaryViewModel>(shared_from_this()));
  return configurationPipeline_;
}

// The importer reaches the app's windows through the adapter given here, which in turn calls back
// into this root to open editors or fill a window.
const std::shared_ptr<LVMDocumentImporter>& LVMLessonaryViewModel::documentImporter() {
  if (!documentImporter_) documentImporter_ = LVMDocumentImporter::make(std::make_shared<LVMShellDocumentImporterWindows>());
  return documentImporter_;
}

// The result does not come back from this call: the pipeline reports it through the three delegate
// methods below, which all end in updateWindowViewModels.
void LVMLessonaryViewModel::configure() {
  PF_ASSERT_MAIN_THREAD();
  configurationPipeline()->prepareForLaunch();
}

// --- Pump ------------------------------------------------------------------

void LVMLessonaryViewModel::configurationPipelinePumpedSuccessfully(MXKConfigurationPipeline&) {
  updateWindowViewModels(Succeeded{});
}

void LVMLessonaryViewModel::configurationPipelineConfigurationIsInvalidWithError(MXKConfigurationPipeline&,
                                                                                 const PFErrorRef& error) {
  // The true flag says the configuration itself was invalid; it travels with the error to
  // applicationConfigurationDidFail. The same error with the other flag counts as a different
  // state.
  updateWindowViewModels(Failed{{true, error}});
}

void LVMLessonaryViewModel::configurationPipelineUnknownPumpingErrorOccurred(MXKConfigurationPipeline&,
                                                                             const PFErrorRef& error) {
  updateWindowViewModels(Failed{{false, error}});
}

// A repeated outcome stops at the comparison, so windows are not told twice. For example, Failed
// with flag true and error E, followed by an equal failure, changes nothing, while a later
// Succeeded has another index and goes through. The state is stored before the loop, so it is also
// there for main windows wired afterwards.
void LVMLessonaryViewModel::updateWindowViewModels(PumpState newPumpState) {
  PF_ASSERT_MAIN_THREAD();
  if (pumpStatesAreEqual(newPumpState, pumpState_)) return;
  pumpState_ = std::move(newPumpState);
  // Windows of other kinds give no main window view model and are passed over.
  for (const auto& window : LVM::P()->windowPrimitives()->windows())
    if (auto main = lvm_mainWindowViewModel(*window)) applyPumpState(*main, pumpState_);
}

// --- Window content --------------------------------------------------------

LVMWindowKind LVMLessonaryViewModel::freshMainWindowKind() {
  return LVMWindowKind{LVMWindowKind::Main{LVMMainWindowViewModel::make(LVMHomeViewModel::make())}};
}

// Asks the same question as fetchContentFor but starts no fetch. A true answer does not settle
// what the window will show, since a kind in its activity still comes first.
bool LVMLessonaryViewModel::windowPersistentIdentifierHasContentToRestore(const std::string& persistentIdentifier) {
  return LVM::WB()->agendaEditorWindowRestoration()->hasContentFor(persistentIdentifier);
}

void LVMLessonaryViewModel::configureWindowActivity(const std::shared_ptr<LVMWindow>& window,
                                                    const std::shared_ptr<PFUserActivity>& activity) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(window);
  // A restoration fetch may end after the window or the root has gone. Weak captures let both go
  // in the meantime, and the content is then dropped instead of installed.
  std::weak_ptr<PFObject> weakSelf = weak_from_this();
  std::weak_ptr<LVMWindow> weakWindow = window;
  fetchContentFor(window, activity, [weakSelf, weakWindow](PFResult<LVMWindowKind> content) {
    auto self = std::static_pointer_cast<LVMLessonaryViewModel>(weakSelf.lock());
    auto window = weakWindow.lock();
    if (self && window) self->install(window, std::move(content));
  });
}

// Each path calls the completion once. It runs before this method returns when the activity holds
// a kind or nothing is there to restore; callers must therefore cope with both an immediate and a
// later call.
void LVMLessonaryViewModel::fetchContentFor(const std::shared_ptr<LVMWindow>& window,
                                            const std::shared_ptr<PFUserActivity>& activity,
                                            ContentCompletion completion) {
  // An activity without a readable kind is no error: the choice falls through to restoration and
  // then to a fresh main window.
  if (activity)
    if (auto kind = lvm_windowKind(*activity)) return completion(std::move(*kind));
  auto restoration = LVM::WB()->agendaEditorWindowRestoration();
  if (!restoration->hasContentFor(window->persistentIdentifier())) return completion(freshMainWindowKind());
  restoration->fetchRestoredContentFor(
      window->persistentIdentifier(), [completion](LVMAgendaEditorWindowRestoration::RestorationResult result) {
        if (auto* content = std::get_if<LVMAgendaEditorWindowRestoration::Content>(&result))
          return completion(LVMWindowKind{LVMWindowKind::AgendaEditor{content->viewModel}});
        // The earlier hasContentFor check does not rule this out, so a fetch that finds nothing
        // still gives the window a main screen.
        if (std::holds_alternative<LVMAgendaEditorWindowRestoration::NoContent>(result))
          return completion(freshMainWindowKind());
        // What is neither Content nor NoContent is passed on as a failure, and install then closes
        // the window rather than showing a home in place of the editor.
        completion(PFError::errorWithDomain(LVMAgendaRestorationErrorDomain,
                                            static_cast<long>(LVMAgendaRestorationError::agendaDeleted),
                                            {{PFLocalizedDescriptionKey, PFValue("agendaDeleted")}}));
      });
}

void LVMLessonaryViewModel::install(const std::shared_ptr<LVMWindow>& window, PFResult<LVMWindowKind> content) {
  if (!content) {
    mxk_lessonaryGeneral().error("Closing window with persistentIdentifier %{public}s due to error: %{public}s",
                                 window->persistentIdentifier(), PFVerboseDescription(content.error()));
    window->close();
    return;
  }
  // Wiring comes before setKind for two reasons: it reads the kind that the next line moves out of
  // the result, and its subscriptions are in place by the time the window takes on its content.
  wire(window, content.value());
  window->setKind(std::move(content).value());
}

// Subscriptions go into the window's own cancellables and capture windows and view models weakly;
// a strong window capture there could keep the window alive through its own subscription. Optional
// view models and the flame are checked for null, but an editor kind must carry its view model,
// which is used unchecked.
void LVMLessonaryViewModel::wire(const std::shared_ptr<LVMWindow>& window, const LVMWindowKind& kind) {
  std::weak_ptr<LVMWindow> weakWindow = window;
  auto& cancellables = window->cancellables();
  if (auto* main = std::get_if<LVMWindowKind::Main>(&kind.value)) {
    LVM::P()->appStatePrimitives()->mainWindowDidConfigure(0);
    auto notifications = LVM::P()->userNotificationPrimitives();
    notifications->removeAllPendingNotifications();
    notifications->removeAllDeliveredNotifications();
    // A window configured after the pipeline has reported would otherwise miss the outcome, as
    // updateWindowViewModels does not repeat an equal state.
    if (main->viewModel) applyPumpState(*main->viewModel, pumpState_);
  } else if (auto* session = std::get_if<LVMWindowKind::ClassSession>(&kind.value)) {
    std::weak_ptr<LVMClassSessionViewModel> weakSession = session->viewModel;
    // Other state changes are ignored; only closed tells the session that the user closed its
    // scene. If the session has already gone, there is nobody left to tell.
    window->statePublisher()
        .sink([weakSession](const LVMWindowState& state) {
          if (state != LVMWindowState::closed) return;
          if (auto session = weakSession.lock()) session->userClosedClassScene();
        })
        .storeIn(cancellables);
  } else if (auto* agenda = std::get_if<LVMWindowKind::AgendaDetail>(&kind.value)) {
    if (agenda->viewModel) {
      agenda->viewModel->wantsClose()
          .sink([weakWindow](const PFVoid&) {
            if (auto window = weakWindow.lock()) window->close();
          })
          .storeIn(cancellables);
      agenda->viewModel->wantsFocus()
          .sink([weakWindow](const PFVoid&) {
            if (auto window = weakWindow.lock()) window->activate();
          })
          .storeIn(cancellables);
      agenda->viewModel->wantsMaxSize()
          .sink([weakWindow](const PFSize& size) {
            if (auto window = weakWindow.lock()) window->setMaximumSize(size);
          })
          .storeIn(cancellables);
    }
  } else if (auto* editor = std::get_if<LVMWindowKind::AgendaEditor>(&kind.value)) {
    auto restoration = LVM::WB()->agendaEditorWindowRestoration();
    const std::string identifier = window->persistentIdentifier();
    // Links the agenda's file to this window's identifier, the key fetchContentFor later uses to
    // look for restorable content. The closing handler below undoes it with didCloseWindowWith.
    restoration->didOpenAgendaWith(editor->viewModel->agendaDocument()->fileURL(), identifier);
    std::weak_ptr<LVMAgendaEditorContainerViewModel> weakEditor = editor->viewModel;
    // The restoration and a copy of the identifier are captured by value, so the close is recorded
    // even when the editor view model has already gone. A living editor is told first.
    window->statePublisher()
        .sink([weakEditor, restoration, identifier](const LVMWindowState& state) {
          if (state != LVMWindowState::closed) return;
          if (auto editor = weakEditor.lock()) editor->userClosedAgendaEditorScene();
          restoration->didCloseWindowWith(identifier);
        })
        .storeIn(cancellables);
    editor->viewModel->wantsDismiss()
        .sink([weakWindow](const PFVoid&) {
          if (auto window = weakWindow.lock()) window->close();
        })
        .storeIn(cancellables);
    // The root is captured weakly, so an open editor window does not hold it in memory.
    std::weak_ptr<LVMLessonaryViewModel> weakSelf = weakAs<LVMLessonaryViewModel>();
    editor->viewModel->wantsOpenInClass()
        .sink([weakSelf](const LVMAgendaEditorContainerViewModel::OpenInClass& request) {
          if (auto self = weakSelf.lock()) self->openClassSession(request.classSessionViewModel, request.liveDocument);
        })
        .storeIn(cancellables);
  } else if (auto* screen = std::get_if<LVMWindowKind::ClassMemberScreen>(&kind.value)) {
    // The window follows the class: when the flame goes out, the window closes. Without a flame it
    // is left to be closed by other means.
    if (screen->flame)
      screen->flame->didExtinguishPublisher()
          .sink([weakWindow](const PFVoid&) {
            if (auto window = weakWindow.lock()) window->close();
          })
          .storeIn(cancellables);
  }
}

// --- Opening windows -------------------------------------------------------

void LVMLessonaryViewModel::openNewMainWindow() { lvm_openWindowForKind(freshMainWindowKind()); }

void LVMLessonaryViewModel::openNewClassSessionWindow(const std::shared_ptr<LVMClassSessionViewModel>& viewModel) {
  PF_PARAMETER_ASSERT(viewModel);
  lvm_openWindowForKind(LVMWindowKind{LVMWindowKind::ClassSession{viewModel}});
}

// The flame travels inside the kind so that wire, which sees nothing but the window and its kind,
// can subscribe to it.
void LVMLessonaryViewModel::openNewClassMemberScreenWindow(const std::shared_ptr<MXKClassMember>& classMember,
                                                           const std::shared_ptr<MXKCourse>& course,
                                                           const std::shared_ptr<LVMClassSessionFlame>& classSessionFlame) {
  lvm_openWindowForKind(LVMWindowKind{LVMWindowKind::ClassMemberScreen{classMember, course, classSessionFlame}});
}

void LVMLessonaryViewModel::openNewAgendaEditor(const std::shared_ptr<LVMLiveAgendaDocument>& document) {
  PF_PARAMETER_ASSERT(document);
  // Both branches carry the document in the new window's content: directly in an editor's
  // container, or through a home view model made with it.
  if (MXK::P()->platform()->isDeskonKestrix()) {
    lvm_openWindowForKind(LVMWindowKind{LVMWindowKind::AgendaEditor{LVMAgendaEditorContainerViewModel::make(document, false, true)}});
    return;
  }
  lvm_openWindowForKind(LVMWindowKind{LVMWindowKind::Main{LVMMainWindowViewModel::make(LVMHomeViewModel::make(document))}});
}

void LVMLessonaryViewModel::openClassSession(const std::shared_ptr<LVMClassSessionViewModel>& viewModel,
                                             const std::shared_ptr<LVMLiveAgendaDocument>& liveDocument) {
  PF_PARAMETER_ASSERT(viewModel);
  // The order matters: the agenda is in the session before the class begins, and the class window
  // is requested before the agenda's window. With a document this leads to two windows, the class
  // first and its agenda second; without one, only the class window is asked for.
  if (liveDocument) viewModel->openLiveAgendaDocument(liveDocument);
  viewModel->beginClassSession();
  openNewClassSessionWindow(viewModel);
  if (liveDocument) viewModel->summonAgendaWindow();
}

void LVMLessonaryViewModel::importAgendaAt(const PFURL& url, LVMDocumentImporter::Context context) {
  documentImporter()->importDocument(url, std::move(context));
}

// --- Help ------------------------------------------------------------------

void LVMLessonaryViewModel::showHelp() {
  // Each word is made of plain letters, so the encoding below leaves it unchanged, and the path
  // ends in welcome/deskon or welcome/slaterix.
  const std::string platformWord = MXK::P()->platform()->isDeskonKestrix() ? "deskon" : "slaterix";
  showHelpPage("guide/lessonary/welcome/" + PFURL::percentEncode(platformWord, "/:@!$&'()*+,;="),
               "An error occurred creating URL to show help", "An error occurred showing help: %s");
}

void LVMLessonaryViewModel::showMDMHelp() {
  showHelpPage("guide/deployment-education/edug1b9b4f8a", "An error occurred creating URL to show MDM help",
               "An error occurred showing MDM help: %s");
}

// Both messages come from the caller: buildFailure is logged as it stands, while openFailure is a
// format whose %s takes the error's description.
void LVMLessonaryViewModel::showHelpPage(const std::string& path, const char* buildFailure, const char* openFailure) {
  const PFValue configured = MXK::P()->userDefaults()->objectForKey(LVMHelpSiteBaseURLKey);
  std::string base = configured.stringValue() ? *configured.stringValue() : LVMDefaultHelpSiteBaseURL;
  // Without the slash, a base ending in "help" would run into the path as "helpguide/". An empty
  // base gets none, and the bare path then fails the scheme check below.
  if (!base.empty() && base.back() != '/') base += '/';
  auto url = PFURL::URLWithString(base + path);
  // Only the help site's own HTTPS pages: the base address is a setting.
  if (!url || url->absoluteString().rfind("https://", 0) != 0) {
    lvm_lessonaryGeneral().error(buildFailure);
    return;
  }
  auto workspace = MXK::P()->workspace();
  if (!workspace) return;
  // The completion may run after this method has returned, so it carries its own copy of the
  // message. A null error means the page opened, and nothing is logged.
  const std::string failure = openFailure;
  workspace->openURLCompletion(*url, [failure](PFErrorRef error) {
    if (error) lvm_lessonaryGeneral().error(failure, PFVerboseDescription(error));
  });
}

// --- Lifecycle -------------------------------------------------------------

void LVMLessonaryViewModel::applicationWillEnterForeground() {
  // Once invalidated, the assertion stays untouched, so a foreground event arriving after
  // termination began does not try to resume it.
  if (activityAssertion_->isValid()) activityAssertion_->resume();
}

void LVMLessonaryViewModel::applicationDidEnterBackground() {
  // Suspending keeps the assertion valid, which lets the next foreground event resume it;
  // invalidating here would make that check fail.
  if (isTablet() && activityAssertion_->isValid()) activityAssertion_->suspend();
}

void LVMLessonaryViewModel::applicationWillTerminate() {
  // Off the tablet nothing happens here, and the destructor does the invalidating.
  if (isTablet() && activityAssertion_->isValid()) activityAssertion_->invalidate();
}

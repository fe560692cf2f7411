#pragma once
// The root of the app's view models, one per registry
// (LVM::WB()->lessonaryViewModel()). It runs the configuration pipeline and
// turns each outcome into the pump state every main window follows; keeps
// the application activity assertion with the daemon in step with the
// app's foreground and background; decides for every new window what it
// shows (the kind escrowed in its activity, else a restored agenda editor,
// else a fresh main window), installs it and wires the window to it; opens
// new windows by handing the app a window activity; imports agenda files
// handed to the app and opens the two help pages.
//
// On the desktop the assertion, once resumed, is held until the root goes;
// on the tablet it is dropped in the background and taken again in the
// foreground. Made with make(). Main thread.

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "LessonaryViewModelKit/agenda_library/import/LVMDocumentImporter.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowKind.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecycleObserver.h"
#include "MentorixKit/protocol/MXKConfigurationPipeline.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFResult.h"

class LVMClassSessionFlame;
class LVMClassSessionViewModel;
class LVMLiveAgendaDocument;
class LVMWindow;
class MXKClassMember;
class MXKCourse;
class MXKTogglableApplicationActivityAssertion;
class PFUserActivity;

// The failure given for a restored editor window whose agenda can no longer be opened.
inline constexpr const char* LVMAgendaRestorationErrorDomain = "LessonaryViewModelKit.AgendaRestorationError";
enum class LVMAgendaRestorationError : long { agendaDeleted = 0 };

class LVMLessonaryViewModel : public PFObject,
                              public MXKConfigurationPipelineDelegate,
                              public MXKApplicationLifecycleObserver {
  LVM_NO_OBSERVABLE_KEYS("the app's root: each window follows its own view models");

 public:
  struct Failure {
    bool configurationWasInvalid;
    PFErrorRef error;
  };
  struct Failed {
    Failure failure;
  };
  struct StillPumping {};
  struct Succeeded {};
  using PumpState = std::variant<Failed, StillPumping, Succeeded>;
  // Same case; two failures only with equal flags and equal errors.
  static bool pumpStatesAreEqual(const PumpState& a, const PumpState& b);

  static std::shared_ptr<LVMLessonaryViewModel> make();
  LVMLessonaryViewModel();  // use make()
  ~LVMLessonaryViewModel() override;
  std::string className() const override { return "LVMLessonaryViewModel"; }

  const PumpState& pumpState() const { return pumpState_; }
  const std::shared_ptr<MXKTogglableApplicationActivityAssertion>& activityAssertion() const {
    return activityAssertion_;
  }
  // Made on first use.
  const std::shared_ptr<MXKConfigurationPipeline>& configurationPipeline();
  const std::shared_ptr<LVMDocumentImporter>& documentImporter();

  // Prepares the configuration for launch.
  void configure();
  // Decides and installs what a new window shows; a restored editor's
  // decision comes once the restoration's fetch has ended.
  void configureWindowActivity(const std::shared_ptr<LVMWindow>& window, const std::shared_ptr<PFUserActivity>& activity);
  bool windowPersistentIdentifierHasContentToRestore(const std::string& persistentIdentifier);

  void openNewMainWindow();
  void openNewClassSessionWindow(const std::shared_ptr<LVMClassSessionViewModel>& viewModel);
  void openNewClassMemberScreenWindow(const std::shared_ptr<MXKClassMember>& classMember,
                                      const std::shared_ptr<MXKCourse>& course,
                                      const std::shared_ptr<LVMClassSessionFlame>& classSessionFlame);
  // An editor window on the desktop; on the tablet a main window whose home opens the document.
  void openNewAgendaEditor(const std::shared_ptr<LVMLiveAgendaDocument>& document);
  // Runs the class (with the agenda, when given) in a new class window.
  void openClassSession(const std::shared_ptr<LVMClassSessionViewModel>& viewModel,
                        const std::shared_ptr<LVMLiveAgendaDocument>& liveDocument);
  void importAgendaAt(const PFURL& url, LVMDocumentImporter::Context context);

  void showHelp();
  void showMDMHelp();

  // MXKConfigurationPipelineDelegate.
  void configurationPipelinePumpedSuccessfully(MXKConfigurationPipeline& pipeline) override;
  void configurationPipelineConfigurationIsInvalidWithError(MXKConfigurationPipeline& pipeline,
                                                            const PFErrorRef& error) override;
  void configurationPipelineUnknownPumpingErrorOccurred(MXKConfigurationPipeline& pipeline,
                                                        const PFErrorRef& error) override;

  // The application's lifecycle (through a relay the lifecycle primitives hold).
  void applicationWillEnterForeground() override;
  void applicationDidEnterBackground() override;
  void applicationWillTerminate() override;

  // A fresh main window: a home without a document.
  static LVMWindowKind freshMainWindowKind();

 private:
  using ContentCompletion = std::function<void(PFResult<LVMWindowKind>)>;

  void setUp();
  void updateWindowViewModels(PumpState newPumpState);
  void fetchContentFor(const std::shared_ptr<LVMWindow>& window, const std::shared_ptr<PFUserActivity>& activity,
                       ContentCompletion completion);
  void install(const std::shared_ptr<LVMWindow>& window, PFResult<LVMWindowKind> content);
  void wire(const std::shared_ptr<LVMWindow>& window, const LVMWindowKind& kind);
  void showHelpPage(const std::string& path, const char* buildFailure, const char* openFailure);

  std::shared_ptr<MXKConfigurationPipeline> configurationPipeline_;
  std::shared_ptr<LVMDocumentImporter> documentImporter_;
  std::shared_ptr<MXKTogglableApplicationActivityAssertion> activityAssertion_;
  std::shared_ptr<MXKApplicationLifecycleObserver> lifecycleRelay_;
  PumpState pumpState_ = StillPumping{};
};

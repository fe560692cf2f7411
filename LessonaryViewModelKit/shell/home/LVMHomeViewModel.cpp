/*
 * Keeps two flows of published state: the sidebar's selection decides the main content, and modal
 * requests go to a staged slot that is copied to the presented slot once the home has been
 * visible. A document picked in the browser is opened asynchronously, then checked against the
 * editor windows already open before a new editor is made. Platform decides the last step of
 * editors and classes: a window of their own, or the staged slot. Child view models are made on
 * first use, and callbacks hold the home weakly because the home owns the subscriptions and
 * children that keep them.
 */
#include "LessonaryViewModelKit/shell/home/LVMHomeViewModel.h"

#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/agenda_library/browser/LVMAgendaBrowserViewModel.h"
#include "LessonaryViewModelKit/agenda_library/errors/LVMAgendaErrorAlerts.h"
#include "LessonaryViewModelKit/classes/mentorix/LVMMentorixButtonViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMPreferences.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/sidebar/LVMActionableMentorixButtonViewModel.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindow.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowHandOff.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowPrimitives.h"
#include "LessonaryViewModelKit/shell/menu/LVMConcreteSystemMenuViewModel.h"
#include "LessonaryViewModelKit/shell/windows/LVMWindowQueries.h"
#include "MentorixKit/client/MXKUserDefaultBackedOrderPersister.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFUserActivity.h"

namespace {

bool homeIsOnDesktop() { return MXK::P()->platform()->isDeskonKestrix(); }

}  // namespace

std::shared_ptr<LVMHomeViewModel> LVMHomeViewModel::make(std::shared_ptr<LVMLiveAgendaDocument> document) {
  auto home = makeWithSystemMenu(LVMConcreteSystemMenuViewModel::shared());
  if (document) home->openAgendaEditorWhenFirstVisible(std::move(document));
  return home;
}

std::shared_ptr<LVMHomeViewModel> LVMHomeViewModel::makeWithSystemMenu(
    std::shared_ptr<LVMSystemMenuViewModel> systemMenu) {
  auto home = std::make_shared<LVMHomeViewModel>(std::move(systemMenu));
  // The wiring needs shared_from_this, which works only once a shared_ptr owns the home, so it
  // can't move into the constructor.
  home->setUp();
  return home;
}

LVMHomeViewModel::LVMHomeViewModel(std::shared_ptr<LVMSystemMenuViewModel> systemMenu)
    : isNavigationBarHidden_(homeIsOnDesktop()), prefersLargeTitles_(!homeIsOnDesktop()), systemMenu_(std::move(systemMenu)) {
  // The member is checked because the parameter has already been moved from.
  PF_PARAMETER_ASSERT(systemMenu_);
}

LVMHomeViewModel::~LVMHomeViewModel() = default;

void LVMHomeViewModel::setUp() {
  PF_ASSERT_MAIN_THREAD();
  auto self = std::static_pointer_cast<LVMHomeViewModel>(shared_from_this());
  systemMenu_->addDelegate(self);
  auto weak = weakSelf();

  // With a disabled sidebar nothing follows the selection, so the content stays on the classes
  // list even after viewAgendas. The accessor call here also makes the sidebar, which the else
  // branch then reads directly through the member.
  if (!sidebarViewModel()->isEnabled()) {
    content_.set(Courses{classesViewModel()});
  } else {
    sidebarViewModel_->selectedItemIDPublisher()
        .sink([weak](const LVMHomeSidebarItemID& item) {
          auto self = weak.lock();
          if (!self) return;
          // The check marks of the View items come from the sidebar's selection, so a new
          // selection asks the menu to rebuild.
          self->systemMenu_->setNeedsRebuild();
          if (item == LVMHomeSidebarItemID::agendas)
            self->content_.set(Agendas{self->agendaBrowser()});
          else
            self->content_.set(Courses{self->classesViewModel()});
        })
        .storeIn(subscriptions_);
  }

  auto mentorix = LVM::WB()->mentorixViewModel();
  // Weak, so that the observer's closure doesn't own the very object it observes.
  std::weak_ptr<LVMMentorixViewModel> weakMentorix = mentorix;
  // The initial option runs the block during registration, so a preflight setup that is already
  // needed stages the teacher editor right away; the view gets it when the home is first visible.
  preflightObservation_ =
      mentorix->addObserver("displaysPreflightSetup", PFKeyValueObservingOptionInitial, [weak, weakMentorix](auto&) {
        auto self = weak.lock();
        auto mentorix = weakMentorix.lock();
        if (!self || !mentorix) return;
        if (mentorix->displaysPreflightSetup())
          self->showTeacherInfo();
        else if (std::holds_alternative<MentorixEditorModal>(self->stagedModalContent()))
          self->stagedModalContent_.set(NoModalContent{});
      });

  // Once the home has been visible, what is staged is what the view presents.
  isVisible_.publisher()
      .firstWhere([](const bool& visible) { return visible; })
      .sink([weak](const bool&) {
        auto self = weak.lock();
        if (!self) return;
        // firstWhere lets a single true through, so this inner subscription is made once and
        // hiding the home later doesn't end it. For example, an editor staged while isVisible_ is
        // false leaves modalContent at NoModalContent; the first setVisible(true) starts the
        // copying and brings the editor over.
        self->stagedModalContent_.publisher()
            .sink([weak](const ModalContent& staged) {
              if (auto self = weak.lock()) self->modalContent_.set(staged);
            })
            .storeIn(self->subscriptions_);
      })
      .storeIn(subscriptions_);
}

void LVMHomeViewModel::openAgendaEditorWhenFirstVisible(std::shared_ptr<LVMLiveAgendaDocument> document) {
  auto weak = weakSelf();
  // The closure owns the document, which keeps it alive until the home appears. The home is held
  // weakly, since it stores this subscription itself.
  isVisible_.publisher()
      .firstWhere([](const bool& visible) { return visible; })
      .sink([weak, document](const bool&) {
        if (auto self = weak.lock()) self->openAgendaEditorFor(document, false);
      })
      .storeIn(subscriptions_);
}

const std::shared_ptr<LVMHomeSidebarViewModel>& LVMHomeViewModel::sidebarViewModel() {
  if (!sidebarViewModel_) sidebarViewModel_ = LVMHomeSidebarViewModel::make(actionableMentorixButton());
  return sidebarViewModel_;
}

// The sidebar, the classes list and the agenda browser share this one button, so a press in any of
// them goes through the same check in showTeacherInfo.
const std::shared_ptr<LVMActionableMentorixButtonViewModel>& LVMHomeViewModel::actionableMentorixButton() {
  if (!actionableMentorixButton_) {
    auto weak = weakSelf();
    actionableMentorixButton_ = LVMActionableMentorixButtonViewModel::withAction([weak] {
      if (auto self = weak.lock()) self->showTeacherInfo();
    });
  }
  return actionableMentorixButton_;
}

const std::shared_ptr<LVMClassesViewModel>& LVMHomeViewModel::classesViewModel() {
  if (!classesViewModel_) {
    auto whiteboard = LVM::WB();
    classesViewModel_ = LVMClassesViewModel::make(
        whiteboard->coursesController(), std::make_shared<MXKUserDefaultBackedOrderPersister>(),
        actionableMentorixButton(), whiteboard->activeCourseIdentifierController(), whiteboard->daemonProxy());
    classesViewModel_->setDelegate(weakSelf());
  }
  return classesViewModel_;
}

const std::shared_ptr<LVMAgendaBrowserViewModel>& LVMHomeViewModel::agendaBrowser() {
  if (!agendaBrowser_) {
    auto weak = weakSelf();
    agendaBrowser_ = LVMAgendaBrowserViewModel::make(
        LVMAgendaBrowserViewModel::Mode::defaultMode, actionableMentorixButton(),
        [weak](std::shared_ptr<LVMAgendaDocument> document, bool isNew) {
          if (auto self = weak.lock()) self->documentWasSelected(document, isNew);
        });
  }
  return agendaBrowser_;
}

// These two change only the sidebar's selection; the content follows through the subscription made
// in setUp.
void LVMHomeViewModel::viewClasses() { sidebarViewModel()->selectItemWith(LVMHomeSidebarItemID::courses); }
void LVMHomeViewModel::viewAgendas() { sidebarViewModel()->selectItemWith(LVMHomeSidebarItemID::agendas); }

void LVMHomeViewModel::showTeacherInfo() {
  PF_ASSERT_MAIN_THREAD();
  // The staged slot is tested rather than the presented one, so a modal still waiting for the
  // home's first appearance also blocks the editor.
  if (!std::holds_alternative<NoModalContent>(stagedModalContent())) {
    lvm_lessonaryGeneral().error(
        "Not displaying mentorix editor because stagedModalContent is already being displayed: %{public}@",
        describe(stagedModalContent()));
    return;
  }
  auto editor = std::make_shared<LVMMentorixEditorViewModel>(LVM::WB()->mentorixViewModel());
  editor->setDelegate(weakSelf());
  stagedModalContent_.set(MentorixEditorModal{std::move(editor)});
}

// Only the staged slot is written; the presented one follows through the subscription made in
// setUp.
void LVMHomeViewModel::dismissModalContent() { stagedModalContent_.set(NoModalContent{}); }

void LVMHomeViewModel::openAgendaEditorFor(const std::shared_ptr<LVMLiveAgendaDocument>& document, bool isNew) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(document);
  auto windows = LVM::P()->windowPrimitives();
  // The search comes before an editor is made, so a document that is already being edited keeps
  // its one editor; isNew then has no effect.
  if (auto existing = lvm_firstAgendaEditorMatching(*windows, document)) {
    lvm_lessonaryGeneral().info("Attempting to open existing agenda, focusing instead.");
    existing->activate();
    return;
  }
  // This stands before the platform check, so on both platforms opening an editor from the classes
  // list also moves the main area to the library.
  if (std::holds_alternative<Courses>(content())) viewAgendas();
  auto editor = LVMAgendaEditorContainerViewModel::make(document, isNew, true);
  // On the desktop the new window takes the editor over: the staged slot stays as it is and the
  // two hand-offs below are not subscribed.
  if (homeIsOnDesktop()) {
    lvm_openWindowForKind(LVMWindowKind{LVMWindowKind::AgendaEditor{std::move(editor)}});
    return;
  }
  // The tablet presents one editor at a time: its hand-offs replace the last one's.
  editorSubscriptions_.clear();
  auto weak = weakSelf();
  // Weak, because these subscriptions last until the next editor is opened and would otherwise
  // keep a dismissed editor alive until then.
  std::weak_ptr<LVMAgendaEditorContainerViewModel> weakEditor = editor;
  editor->wantsDismiss()
      .sink([weak, weakEditor](const PFVoid&) {
        auto self = weak.lock();
        if (self && weakEditor.lock()) self->stagedModalContent_.set(NoModalContent{});
      })
      .storeIn(editorSubscriptions_);
  editor->wantsOpenInClass()
      .sink([weak](const LVMAgendaEditorContainerViewModel::OpenInClass& request) {
        // Starting the class stages it over the editor in a single step, without passing through
        // NoModalContent here.
        if (auto self = weak.lock()) self->startClassSession(request.classSessionViewModel, request.liveDocument);
      })
      .storeIn(editorSubscriptions_);
  stagedModalContent_.set(AgendaEditorModal{std::move(editor)});
}

void LVMHomeViewModel::startClassSession(const std::shared_ptr<LVMClassSessionViewModel>& viewModel,
                                         const std::shared_ptr<LVMLiveAgendaDocument>& document) {
  // The agenda is opened before the session begins, and summoned only after the class has its
  // window or has been presented. A null document skips both agenda steps, and the class starts
  // alone.
  if (document) viewModel->openLiveAgendaDocument(document);
  viewModel->beginClassSession();
  if (homeIsOnDesktop()) {
    lvm_openWindowForKind(LVMWindowKind{LVMWindowKind::ClassSession{viewModel}});
    if (document) viewModel->summonAgendaWindow();
    return;
  }
  // Set only on the tablet path: a session with a window of its own returned above, so its
  // dismissal never concerns this home's modal slot.
  viewModel->setLifecycleDelegate(weakSelf());
  // The completion holds the session weakly and keeps a flag instead of the document, so a view
  // that runs it late finds nothing to summon and prolongs neither object's life.
  std::weak_ptr<LVMClassSessionViewModel> weakSession = viewModel;
  const bool withDocument = document != nullptr;
  stagedModalContent_.set(ClassSessionModal{viewModel, [weakSession, withDocument] {
                                              auto session = weakSession.lock();
                                              if (session && withDocument) session->summonAgendaWindow();
                                            }});
}

void LVMHomeViewModel::documentWasSelected(const std::shared_ptr<LVMAgendaDocument>& document, bool isNew) {
  if (!document) return;
  auto weak = weakSelf();
  // Opening finishes later, possibly after the home is gone, hence the weak capture. isNew travels
  // along unchanged to the editor.
  document->openCompletion([weak, isNew](std::shared_ptr<LVMLiveAgendaDocument> opened, PFErrorRef error) {
    auto self = weak.lock();
    if (!self) return;
    // No opened document means failure: the error becomes an alert that replaces whatever is
    // staged, and no editor is made.
    if (!opened) {
      self->stagedModalContent_.set(AlertModal{lvm_alertViewModel(error)});
      return;
    }
    self->openAgendaEditorFor(opened, isNew);
  });
}

std::optional<double> LVMHomeViewModel::savedSidebarWidth() const {
  // Nothing is cached in the home; reads and writes go straight to the preference, and an empty
  // optional passes through in both directions.
  return LVM::WB()->preferences()->homeSidebarWidth()->value();
}

void LVMHomeViewModel::setSavedSidebarWidth(std::optional<double> width) {
  LVM::WB()->preferences()->homeSidebarWidth()->setValue(width);
}

bool LVMHomeViewModel::handlesSystemMenuAction(const std::string& action) const {
  // isPresenting_ is what the view last reported, not something derived from the staged slot.
  // While it is set or the home is hidden, no action gets a target here.
  if (!isVisible() || isPresenting_) return false;
  if (action == LVMSystemMenuAction::viewClasses || action == LVMSystemMenuAction::viewAgendas) return true;
  // For a visible home presenting nothing, viewClasses has a target on both platforms, while
  // showTeacherInfo has one on the tablet and gets null on the desktop.
  return action == LVMSystemMenuAction::showTeacherInfo && !homeIsOnDesktop();
}

std::shared_ptr<LVMSystemMenuElementPerforming> LVMHomeViewModel::targetForSystemMenuAction(const std::string& action) {
  if (!handlesSystemMenuAction(action)) return nullptr;
  return std::static_pointer_cast<LVMHomeViewModel>(shared_from_this());
}

bool LVMHomeViewModel::canPerformSystemMenuAction(const std::string& action) const {
  // Answers only whether the home knows the action. Visibility and platform are left to
  // targetForSystemMenuAction, so on the desktop showTeacherInfo gives true here although no
  // target is offered.
  return action == LVMSystemMenuAction::viewClasses || action == LVMSystemMenuAction::viewAgendas ||
         action == LVMSystemMenuAction::showTeacherInfo;
}

void LVMHomeViewModel::performSystemMenuAction(const std::string& action) {
  // An action that matches none of the three does nothing.
  if (action == LVMSystemMenuAction::viewClasses) viewClasses();
  if (action == LVMSystemMenuAction::viewAgendas) viewAgendas();
  if (action == LVMSystemMenuAction::showTeacherInfo) showTeacherInfo();
}

bool LVMHomeViewModel::systemMenuViewModelIsElementWithActionCheckmarked(LVMSystemMenuViewModel&,
                                                                         const std::string& action) {
  if (!isVisible() || isPresenting_) return false;
  // The mark follows the sidebar's selection, not content(), so with a disabled sidebar it doesn't
  // depend on what the main area shows.
  const auto selected = sidebarViewModel()->selectedItemID();
  if (action == LVMSystemMenuAction::viewClasses) return selected == LVMHomeSidebarItemID::courses;
  if (action == LVMSystemMenuAction::viewAgendas) return selected == LVMHomeSidebarItemID::agendas;
  return false;
}

void LVMHomeViewModel::classesViewModelWantsTransitionToClassSessionViewModel(
    LVMClassesViewModel&, const std::shared_ptr<LVMClassSessionViewModel>& viewModel) {
  startClassSession(viewModel, nullptr);
}

void LVMHomeViewModel::classSessionViewModelWantsDismissal(const std::shared_ptr<LVMClassSessionViewModel>&) {
  // The check on the case keeps an alert or editor that has since taken the slot from being
  // cleared by a class that ends late.
  if (std::holds_alternative<ClassSessionModal>(stagedModalContent())) stagedModalContent_.set(NoModalContent{});
}

void LVMHomeViewModel::mentorixEditorViewModelDidFinish(LVMMentorixEditorViewModel& editor) {
  auto* staged = std::get_if<MentorixEditorModal>(&stagedModalContent());
  // Compares identity, so a late finish from an earlier editor leaves a newer staged one in place.
  if (staged && staged->view.get() == &editor) stagedModalContent_.set(NoModalContent{});
}

std::string LVMHomeViewModel::describe(const ModalContent& content) {
  // The names stand in the order of the ModalContent alternatives and are picked by index:
  // AlertModal has index 3 and gives "alert". A new or moved alternative needs the same change
  // here.
  static constexpr const char* names[] = {"none", "agendaEditor", "classSession", "alert", "mentorixEditor"};
  return names[content.index()];
}

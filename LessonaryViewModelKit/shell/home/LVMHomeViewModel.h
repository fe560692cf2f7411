#pragma once
// The home of a main window: a sidebar of two destinations, a main area
// with the classes list or the agenda library, and one modal slot (an
// agenda editor, a running class, an error alert or the teacher's profile).
//
// The home stages what it wants presented; `modalContent`, which the view
// presents, follows the staged value only from the first moment the home
// has been visible, so a modal asked for before the window is on screen
// waits for it. On the desktop an agenda editor and a class open windows of
// their own; on the tablet they are presented in this window. The home also
// answers the menu bar for the View items and Teacher Info.
//
// Made with make(). Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "LessonaryViewModelKit/classes/list/LVMClassesViewModel.h"
#include "LessonaryViewModelKit/classes/mentorix/LVMMentorixViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMSystemMenuViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/sidebar/LVMHomeSidebarViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModel.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/Published.h"

class LVMActionableMentorixButtonViewModel;
class LVMAgendaBrowserViewModel;
class LVMAgendaDocument;
class LVMAgendaEditorContainerViewModel;
class LVMLiveAgendaDocument;
class LVMNewAlertViewModel;

class LVMHomeViewModel : public PFObject,
                         public LVMSystemMenuViewModelDelegate,
                         public LVMSystemMenuElementTargetProviding,
                         public LVMSystemMenuElementPerforming,
                         public LVMClassesViewModelDelegate,
                         public LVMClassSessionLifecycleDelegate,
                         public LVMMentorixEditorViewModel::Delegate {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  struct NoContent {
    bool operator==(const NoContent&) const = default;
  };
  struct Courses {
    std::shared_ptr<LVMClassesViewModel> view;
    bool operator==(const Courses&) const = default;
  };
  struct Agendas {
    std::shared_ptr<LVMAgendaBrowserViewModel> viewModel;
    bool operator==(const Agendas&) const = default;
  };
  // Equal when of the same case with the same view model.
  using Content = std::variant<NoContent, Courses, Agendas>;

  struct NoModalContent {};
  struct AgendaEditorModal {
    std::shared_ptr<LVMAgendaEditorContainerViewModel> viewModel;
  };
  // The view runs the completion once it has presented the session.
  struct ClassSessionModal {
    std::shared_ptr<LVMClassSessionViewModel> viewModel;
    std::function<void()> completion;
  };
  struct AlertModal {
    std::shared_ptr<LVMNewAlertViewModel> viewModel;
  };
  struct MentorixEditorModal {
    std::shared_ptr<LVMMentorixEditorViewModel> view;
  };
  using ModalContent = std::variant<NoModalContent, AgendaEditorModal, ClassSessionModal, AlertModal, MentorixEditorModal>;

  // With the process's menu bar; with a document, the home opens its editor
  // the first time it is visible, once.
  static std::shared_ptr<LVMHomeViewModel> make(std::shared_ptr<LVMLiveAgendaDocument> document = nullptr);
  static std::shared_ptr<LVMHomeViewModel> makeWithSystemMenu(std::shared_ptr<LVMSystemMenuViewModel> systemMenu);
  explicit LVMHomeViewModel(std::shared_ptr<LVMSystemMenuViewModel> systemMenu);  // use make()
  ~LVMHomeViewModel() override;
  std::string className() const override { return "LVMHomeViewModel"; }

  // Set by the view.
  bool isPresenting() const { return isPresenting_; }
  void setPresenting(bool presenting) { isPresenting_ = presenting; }
  bool isVisible() const { return isVisible_.value(); }
  void setVisible(bool visible) { isVisible_.set(visible); }
  pub::AnyPublisher<bool> isVisiblePublisher() const { return isVisible_.publisher(); }
  // The desktop build hides the navigation bar; the tablet prefers large titles.
  bool isNavigationBarHidden() const { return isNavigationBarHidden_; }
  bool prefersLargeTitles() const { return prefersLargeTitles_; }

  const std::shared_ptr<LVMSystemMenuViewModel>& systemMenu() const { return systemMenu_; }
  // Made on first read.
  const std::shared_ptr<LVMHomeSidebarViewModel>& sidebarViewModel();
  const std::shared_ptr<LVMClassesViewModel>& classesViewModel();
  const std::shared_ptr<LVMAgendaBrowserViewModel>& agendaBrowser();
  const std::shared_ptr<LVMActionableMentorixButtonViewModel>& actionableMentorixButton();

  const Content& content() const { return content_.value(); }
  pub::AnyPublisher<Content> contentPublisher() const { return content_.publisher(); }
  const ModalContent& modalContent() const { return modalContent_.value(); }
  pub::AnyPublisher<ModalContent> modalContentPublisher() const { return modalContent_.publisher(); }
  // What the home wants presented (the importer and the window queries read it).
  const ModalContent& stagedModalContent() const { return stagedModalContent_.value(); }

  void viewClasses();
  void viewAgendas();
  // Stages the teacher's profile, unless something else is staged.
  void showTeacherInfo();
  // The teacher dismissed the modal.
  void dismissModalContent();
  // Brings the window that edits the document forward, or opens an editor
  // (a window of its own on the desktop, this window's modal on the tablet).
  void openAgendaEditorFor(const std::shared_ptr<LVMLiveAgendaDocument>& document, bool isNew);
  // The sidebar's width as the view last stored it.
  std::optional<double> savedSidebarWidth() const;
  void setSavedSidebarWidth(std::optional<double> width);

  // Menu bar: targets and check marks only while visible and presenting nothing.
  std::shared_ptr<LVMSystemMenuElementPerforming> targetForSystemMenuAction(const std::string& action) override;
  bool canPerformSystemMenuAction(const std::string& action) const override;
  void performSystemMenuAction(const std::string& action) override;
  bool systemMenuViewModelIsElementWithActionCheckmarked(LVMSystemMenuViewModel& menu,
                                                         const std::string& action) override;

  // A class chosen in the classes list starts without an agenda.
  void classesViewModelWantsTransitionToClassSessionViewModel(
      LVMClassesViewModel& list, const std::shared_ptr<LVMClassSessionViewModel>& viewModel) override;
  // Clears a staged class session, whichever session asks.
  void classSessionViewModelWantsDismissal(const std::shared_ptr<LVMClassSessionViewModel>& viewModel) override;
  // Clears the staged teacher editor when it is this one.
  void mentorixEditorViewModelDidFinish(LVMMentorixEditorViewModel& editor) override;

  // What the refusal log line says of a staged modal content.
  static std::string describe(const ModalContent& content);

 private:
  void setUp();
  void openAgendaEditorWhenFirstVisible(std::shared_ptr<LVMLiveAgendaDocument> document);
  void startClassSession(const std::shared_ptr<LVMClassSessionViewModel>& viewModel,
                         const std::shared_ptr<LVMLiveAgendaDocument>& document);
  void documentWasSelected(const std::shared_ptr<LVMAgendaDocument>& document, bool isNew);
  bool handlesSystemMenuAction(const std::string& action) const;
  std::weak_ptr<LVMHomeViewModel> weakSelf() { return std::static_pointer_cast<LVMHomeViewModel>(shared_from_this()); }

  bool isPresenting_ = false;
  bool isNavigationBarHidden_;
  bool prefersLargeTitles_;
  std::shared_ptr<LVMSystemMenuViewModel> systemMenu_;
  std::shared_ptr<LVMHomeSidebarViewModel> sidebarViewModel_;
  std::shared_ptr<LVMClassesViewModel> classesViewModel_;
  std::shared_ptr<LVMAgendaBrowserViewModel> agendaBrowser_;
  std::shared_ptr<LVMActionableMentorixButtonViewModel> actionableMentorixButton_;
  pub::Published<bool> isVisible_{false};
  pub::Published<Content> content_{NoContent{}};
  pub::Published<ModalContent> modalContent_{NoModalContent{}};
  pub::Published<ModalContent> stagedModalContent_{NoModalContent{}};
  PFCancelableRef preflightObservation_;
  pub::AnyCancellableSet subscriptions_;
  pub::AnyCancellableSet editorSubscriptions_;
};

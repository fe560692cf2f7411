#pragma once
// The "Classes" screen: one card per course of the courses controller, in
// the teacher's own order (kept by the order persister) or sorted, with the
// "new class" ghost card last while classes can be created; edit mode and
// card reordering; creating, updating and deleting classes through the
// daemon; starting a class from a card (handed to the delegate as the
// course's class-session view model); the screen's toolbar items and the
// two menu-bar commands. Cards change only by indexed insertions, removals
// and replacements of "classViewModels" (through the array difference
// engine), so a grid on screen animates what changed.
//
// Create and update report to the editor only once the daemon answered (an
// error becomes the editor's alert); a refused delete shows "Failed to
// Delete Class" and the card stays.
//
// Observable keys: observableKeys() in the .cpp lists each with what it is
// computed from; "classViewModels" changes by index. Made with make(). Main
// thread.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "LessonaryViewModelKit/classes/cards/LVMConcreteClassCardViewModel.h"
#include "LessonaryViewModelKit/classes/editor/LVMNewCourseEditorViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFIndexSet.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/lessonarykit/LSKArrayDifferenceEngine.h"
#include "platform/lessonarykit/LSKIndexedArrayProperty.h"

class KXTOperation;
class LVMActionableMentorixButtonViewModel;
class LVMClassSessionViewModel;
class LVMClassesViewModel;
class LVMErrorAlertViewModel;
class LVMNavigationToolbarButtonItemViewModel;
class MXKActiveCourseIdentifierController;
class MXKConcreteAllCoursesController;
class MXKDeepCourse;
class MXKIdentifierOrderPersister;
class MXKLocation;

class LVMClassesViewModelDelegate {
 public:
  virtual ~LVMClassesViewModelDelegate() = default;
  virtual void classesViewModelWantsTransitionToClassSessionViewModel(
      LVMClassesViewModel& list, const std::shared_ptr<LVMClassSessionViewModel>& viewModel) = 0;
};

class LVMClassesViewModelPresentationDelegate {
 public:
  virtual ~LVMClassesViewModelPresentationDelegate() = default;
  virtual void classesViewModelWantsToPresentDestructiveAlert(
      LVMClassesViewModel& list, const std::shared_ptr<LVMDestructiveAlertViewModel>& alert) = 0;
};

// The confirmation of deleting classes that are not the school directory's.
class LVMConcreteDeleteAdhocCourseAlertViewModel : public PFObject, public LVMAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMConcreteDeleteAdhocCourseAlertViewModel(std::vector<std::string> classNames)
      : classNames_(std::move(classNames)) {}
  std::string title() const override;
  std::string subtitle() const override;
  std::string firstButtonTitle() const override;
  std::optional<std::string> secondButtonTitle() const override;
  std::shared_ptr<PFObject> copyObject() const override { return std::const_pointer_cast<PFObject>(shared_from_this()); }

 private:
  std::vector<std::string> classNames_;
};

// The confirmation of deleting school-directory classes.
class LVMConcreteDeleteVSMCourseAlertViewModel : public PFObject, public LVMAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  LVMConcreteDeleteVSMCourseAlertViewModel(std::vector<std::string> classNames, std::optional<std::string> organizationName)
      : classNames_(std::move(classNames)), organizationName_(std::move(organizationName)) {}
  std::string title() const override;
  std::string subtitle() const override;
  std::string firstButtonTitle() const override;
  std::optional<std::string> secondButtonTitle() const override;
  std::shared_ptr<PFObject> copyObject() const override { return std::const_pointer_cast<PFObject>(shared_from_this()); }

 private:
  std::vector<std::string> classNames_;
  std::optional<std::string> organizationName_;
};

class LVMClassesViewModel : public PFObject,
                            public PFObservable,
                            public LVMConcreteClassCardViewModelDelegate,
                            public LVMNewCourseEditorViewModelDelegate {
 public:
  enum class MenuAction { createClass, showTeacherInfo };

  static constexpr const char* kEditMentorixItemIdentifier = "com.vorel.lessonary.classes.toolbar.edit-mentorix";
  static constexpr const char* kAddItemIdentifier = "com.vorel.lessonary.classes.toolbar.add";
  static constexpr const char* kEditItemIdentifier = "com.vorel.lessonary.classes.toolbar.edit";
  static constexpr const char* kDoneItemIdentifier = "com.vorel.lessonary.classes.toolbar.done";

  static std::shared_ptr<LVMClassesViewModel> make(
      std::shared_ptr<MXKConcreteAllCoursesController> coursesController,
      std::shared_ptr<MXKIdentifierOrderPersister> orderPersister,
      std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel,
      std::shared_ptr<MXKActiveCourseIdentifierController> activeCourseIdentifierController,
      std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);
  LVMClassesViewModel(std::shared_ptr<MXKConcreteAllCoursesController> coursesController,
                      std::shared_ptr<MXKIdentifierOrderPersister> orderPersister,
                      std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel,
                      std::shared_ptr<MXKActiveCourseIdentifierController> activeCourseIdentifierController,
                      std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);  // use make()
  ~LVMClassesViewModel() override;
  // A new list of the same collaborators (no delegates, its own cards).
  std::shared_ptr<LVMClassesViewModel> copy() const;

  // --- What the screen reads.
  const std::vector<LVMOrderableClassCardViewModelRef>& classViewModels() const { return classViewModels_.array(); }
  std::string title() const;
  std::string noClassesLabelText() const;
  std::string createClassLabelText() const;
  bool isNoClassesLabelVisible() const;
  bool shouldShowAddClassButton() const;
  bool canEditClasses() const;
  std::int64_t backgroundCollectionType() const;
  const std::vector<std::shared_ptr<MXKLocation>>& locations() const;
  // The indexes a dragged card may land on: every card, the ghost card not.
  PFIndexSet validDropIndexes() const;
  std::vector<std::shared_ptr<LVMNavigationToolbarButtonItemViewModel>> rightItems();
  bool canCreateClass() const { return canCreateClass_; }
  bool doesRequireLocations() const { return requireLocations_; }
  bool shouldShowCourseSubtitles() const { return showCourseSubtitles_; }
  bool didFetch() const { return didFetch_; }
  bool isEditing() const { return editing_; }
  bool isVisible() const { return visible_; }
  bool shouldAddNewCourse() const { return shouldAddNewCourse_; }
  void setShouldAddNewCourse(bool value);
  bool isCreatingCourse() const { return creatingCourse_; }
  const std::shared_ptr<LVMErrorAlertViewModel>& errorAlertViewModel() const { return errorAlertViewModel_; }
  const std::shared_ptr<LVMGhostCardViewModel>& ghostCellViewModel();
  bool containsClassForIdentifier(const FWFControlGroupIdentifierRef& identifier);
  const std::shared_ptr<LVMActionableMentorixButtonViewModel>& mentorixButtonViewModel() const {
    return mentorixButtonViewModel_;
  }
  void setDelegate(std::weak_ptr<LVMClassesViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
  void setPresentationDelegate(std::weak_ptr<LVMClassesViewModelPresentationDelegate> delegate) {
    presentationDelegate_ = std::move(delegate);
  }

  // --- What the screen calls.
  void setVisible(bool visible);
  void toggleEditing();
  void setEditing(bool editing);
  void startReorderingClassCards();
  void finishReorderingClassCards();
  // Moves the cards as one block to before `index`, and keeps the order.
  void moveClassViewModelsToBeforeIndex(const std::vector<LVMOrderableClassCardViewModelRef>& cards, std::size_t index);
  // Moves one card without announcing it (the grid moved it already).
  void silentlyMoveClassCardViewModelToIndex(const LVMOrderableClassCardViewModelRef& card, std::size_t index);
  std::shared_ptr<LVMNewCourseEditorViewModel> viewModelForNewClass();
  void startCreatingCourse();
  void finishCreatingCourse();
  std::shared_ptr<LVMAlertViewModel> deleteAlertForClassNames(std::vector<std::string> names) const;
  bool hasGhostCell() const;
  void updateGhostCard();
  // The menu bar.
  bool canPerformAction(MenuAction action);
  void createClass();
  void showTeacherInfo();

  // LVMConcreteClassCardViewModelDelegate
  void classCardViewModelWantsStartClass(LVMConcreteClassCardViewModel& card) override;
  void classCardViewModelWantsDeletion(LVMConcreteClassCardViewModel& card) override;
  void classCardViewModelWantsToPresentDestructiveAlert(std::shared_ptr<LVMDestructiveAlertViewModel> alert) override;
  void classEditorViewModelWantsSave(LVMConcreteClassCardViewModel& card,
                                     LVMConcreteClassCardViewModelDelegate::Completion completion) override;
  // LVMNewCourseEditorViewModelDelegate
  void classEditorViewModelCreateCourse(LVMNewCourseEditorViewModel& editor,
                                        LVMNewCourseEditorViewModelDelegate::Completion completion) override;

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  using Engine = LSKArrayDifferenceEngine<LVMOrderableClassCardViewModelRef, std::shared_ptr<MXKDeepCourse>, std::string>;
  enum class SortType { modifiabilityAlpha = 0, modifiability = 1, alphabetical = 2, teachersOwn = 3 };

  void startObserving();
  void updateCoursesFromCoursesController();
  void applyCoursesFromCoursesController();
  bool restorePersistedOrderIfNeeded();
  std::unique_ptr<Engine> makeDifferenceEngine(std::int64_t newCardBackgroundCollectionType);
  std::shared_ptr<LVMConcreteClassCardViewModel> makeCard(const std::shared_ptr<MXKDeepCourse>& deepCourse,
                                                          std::int64_t backgroundCollectionType);
  SortType currentSortType() const;
  void setCanCreateClass(bool value);
  void pushGhostCell();
  void popGhostCell();
  void persistOrder();
  const std::unordered_map<std::string, std::shared_ptr<MXKDeepCourse>>& deepCoursesByIdentifier();
  // Runs `request` through the daemon proxy; `done` gets the operation on
  // the main thread once it ended either way.
  void perform(std::shared_ptr<class KXTTaskRequest> request,
               std::function<void(LVMClassesViewModel&, const std::shared_ptr<KXTOperation>&)> done);
  void buildToolbarItems();
  template <class T>
  void set(std::string_view key, T& member, T value) {
    if (member != value) setValueAnnouncing(key, member, std::move(value));
  }

  std::shared_ptr<MXKConcreteAllCoursesController> coursesController_;
  std::shared_ptr<MXKIdentifierOrderPersister> orderPersister_;
  std::shared_ptr<LVMActionableMentorixButtonViewModel> mentorixButtonViewModel_;
  std::shared_ptr<MXKActiveCourseIdentifierController> activeCourseIdentifierController_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  LSKIndexedArrayProperty<LVMOrderableClassCardViewModelRef> classViewModels_{*this, "classViewModels"};
  bool initialIntegrationDone_ = false;
  std::unique_ptr<Engine> differenceEngine_;
  std::optional<std::unordered_map<std::string, std::shared_ptr<MXKDeepCourse>>> deepCoursesByIdentifier_;
  std::shared_ptr<LVMGhostCardViewModel> ghostCard_;
  bool visible_ = false;
  bool canCreateClass_ = false;
  bool requireLocations_ = false;
  bool showCourseSubtitles_ = false;
  bool shouldAddNewCourse_ = false;
  bool creatingCourse_ = false;
  bool didFetch_ = false;
  bool editing_ = false;
  std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> editMentorixItem_, addItem_, editItem_, doneItem_;
  std::weak_ptr<LVMClassesViewModelDelegate> delegate_;
  std::weak_ptr<LVMClassesViewModelPresentationDelegate> presentationDelegate_;
  std::shared_ptr<LVMErrorAlertViewModel> errorAlertViewModel_;
  PFCancelableRef cachingAssertion_;
  std::vector<PFCancelableRef> observations_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

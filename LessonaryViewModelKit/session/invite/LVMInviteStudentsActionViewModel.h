#pragma once
// The invite sheet: a four-digit code that the teacher's computer
// broadcasts as a course invitation, the students who typed it (waiting,
// in a member grid in select mode), and Add, which commits the selected
// ones to the class. The provider owns the sheet and runs the broadcast
// through the daemon; several screens (the sheet, a display showing the
// class information) share one broadcast, which ends when the last of them
// cancels. The class information (greeting, instructions, mascot,
// background, code) can be shown on a display or cast to a receiver through
// the sheet's secondary-content view model. Main thread.
//
// `pin` is what the daemon and the devices compare, always the digits 0-9;
// `localizedPIN` is the same code in the digits of the user's locale, for
// the screen. Neither is ever logged.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMSystemMenuViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMViewModelProvider.h"
#include "LessonaryViewModelKit/members/grid/LVMCollectionViewStatePipelineProtocol.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModel.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModelProviding.h"
#include "LessonaryViewModelKit/session/actions/LVMActionViewModel.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/kestrix/KXTTaskOperationNotificationDelegate.h"

class KXTOperationQueue;
class KXTRemoteTaskOperation;
class LVMConcreteClassInfoForInvitationSessionViewModel;
class LVMConcreteClassMemberGridViewModel;
class LVMConcreteClassMemberViewModel;
class LVMConcreteInviteStudentsActionViewModel;
class LVMConcreteSecondaryContentViewModel;
class MXKCourseBackground;
class MXKCourseMascot;
class MXKInvitedClassMembersController;
class MXKViewController;
class MXKViewControllerPrimitives;

class LVMConcreteInviteStudentsActionViewModelDelegate {
 public:
  virtual ~LVMConcreteInviteStudentsActionViewModelDelegate() = default;
  virtual void viewModelDidRequestToStartBroadcasting(LVMConcreteInviteStudentsActionViewModel& viewModel) = 0;
  virtual void viewModelDidRequestToAddSelectedClassMembers(LVMConcreteInviteStudentsActionViewModel& viewModel,
                                                            const std::vector<LVMClassMemberViewModelRef>& members) = 0;
  virtual void viewModelDidRequestToCancel(LVMConcreteInviteStudentsActionViewModel& viewModel) = 0;
};

class LVMInviteStudentsActionViewModelViewProvidingDelegate {
 public:
  virtual ~LVMInviteStudentsActionViewModelViewProvidingDelegate() = default;
  // The view of the class information, or none (an empty one is shown).
  virtual std::shared_ptr<MXKViewController> inviteStudentsActionViewModelWantsBeamcastClassInfoViewControllerForViewModel(
      LVMConcreteInviteStudentsActionViewModel& sheet,
      const std::shared_ptr<LVMConcreteClassInfoForInvitationSessionViewModel>& classInfo) = 0;
};

// What the sheet's grid shows: the waiting students, in list mode. The grid
// holds it; the sheet holds both, so the grid never holds the sheet.
class LVMInviteWaitingStudents : public PFObject,
                                 public PFObservable,
                                 public LVMCollectionViewStatePipelineProtocol,
                                 public LVMClassMemberViewModelProviding {
 public:
  std::vector<LVMClassMemberViewModelRef> classMemberViewModels() const override { return viewModels_; }
  PFObservable& classMemberViewModelsObservable() override { return *this; }
  void setClassMemberViewModels(std::vector<LVMClassMemberViewModelRef> viewModels) {
    setValueAnnouncing("classMemberViewModels", viewModels_, std::move(viewModels));
  }
  std::uint64_t displayMode() const override { return 1; }
  // A new default state on every read; the grid's own changes are not kept.
  std::shared_ptr<const MXKZoomableCollectionViewState> zoomState() const override;
  void setZoomState(std::shared_ptr<const MXKZoomableCollectionViewState>) override {}
  bool hasLoadedInitialState() const override { return true; }
  PFObservable& observable() override { return *this; }

  // "classMemberViewModels" and "displayMode" (observableKeys() in the .cpp).
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  std::vector<LVMClassMemberViewModelRef> viewModels_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

class LVMConcreteInviteStudentsActionViewModel : public PFObject,
                                                 public PFObservable,
                                                 public LVMActionViewModel,
                                                 public LVMSystemMenuElementTargetProviding,
                                                 public LVMSystemMenuElementPerforming {
 public:
  // The code shown until the first broadcast starts.
  static constexpr const char* kInitialPIN = "7146";

  static std::shared_ptr<LVMConcreteInviteStudentsActionViewModel> make(
      std::shared_ptr<MXKCourse> course, std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel,
      std::shared_ptr<MXKViewControllerPrimitives> viewControllerPrimitives);
  LVMConcreteInviteStudentsActionViewModel(std::shared_ptr<MXKCourse> course,
                                           std::shared_ptr<MXKViewControllerPrimitives> viewControllerPrimitives);

  // What the sheet's buttons and screens do.
  void startBroadcasting();
  void addSelectedClassMembers();
  void cancel();
  void clearSelectedClassMembers();

  std::shared_ptr<LVMInviteStudentsActionViewModelViewProvidingDelegate> viewProvidingDelegate() const {
    return viewProvidingDelegate_.lock();
  }
  void setViewProvidingDelegate(std::weak_ptr<LVMInviteStudentsActionViewModelViewProvidingDelegate> delegate) {
    viewProvidingDelegate_ = std::move(delegate);
  }
  void setDelegate(std::weak_ptr<LVMConcreteInviteStudentsActionViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

  // LVMActionViewModel
  std::vector<MXKClassMemberRef> classMembers() const override;
  std::shared_ptr<LVMActionViewModel> viewModelFilteredToPlatform(std::int64_t devicePlatform) const override;
  LVMActionPlatform platform() const override;
  std::string title() const override;
  std::string finishButtonTitle() const override;
  std::string cancelButtonTitle() const override;
  bool isFinishButtonEnabled() const override;
  bool isCancelButtonEnabled() const override { return true; }
  bool canRetry() const override { return false; }
  std::shared_ptr<KXTTaskRequest> request() override { return nullptr; }

  std::string noStudentsText() const;
  std::string descriptionText() const;
  std::string classInfoButtonAccessibilityLabel() const;
  std::string classInfoButtonToolTip() const;
  bool shouldHideEmptyStateLabel() const { return !classMemberViewModels().empty(); }
  bool hasStateToLose() const { return isFinishButtonEnabled() || addingStudents_; }
  bool displaySpinner() const { return displaySpinner_; }
  void setDisplaySpinner(bool value);
  bool isRunning() const { return running_; }
  void setRunning(bool value);
  bool isAddingStudents() const { return addingStudents_; }
  void setAddingStudents(bool value);
  const std::string& pin() const { return pin_; }
  void setPin(std::string pin);
  std::string localizedPIN() const;
  const PFErrorRef& actionError() const { return actionError_; }
  void setActionError(PFErrorRef error);
  std::int64_t invitationClients() const { return invitationClients_; }
  const std::shared_ptr<MXKCourse>& course() const { return course_; }
  const std::shared_ptr<LVMConcreteClassMemberGridViewModel>& classMemberGridViewModel() const { return grid_; }
  void setClassMemberViewModels(std::vector<LVMClassMemberViewModelRef> viewModels);
  const std::shared_ptr<LVMConcreteSecondaryContentViewModel>& secondaryContentViewModel();

  // The waiting students (observable under "classMemberViewModels").
  std::vector<LVMClassMemberViewModelRef> classMemberViewModels() const { return waitingStudents_->classMemberViewModels(); }
  // What the sheet's grid shows.
  const std::shared_ptr<LVMInviteWaitingStudents>& waitingStudents() const { return waitingStudents_; }
  // How many of the grid's selected students still wait: the grid keeps its
  // selection while the list changes, so a student added to the class or
  // gone away can stay selected after leaving the list.
  std::size_t selectedWaitingStudentCount() const;

  // The menu bar's Cancel.
  std::shared_ptr<LVMSystemMenuElementPerforming> targetForSystemMenuAction(const std::string& action) override;
  bool canPerformSystemMenuAction(const std::string& action) const override { return action == "cancel"; }
  void performSystemMenuAction(const std::string& action) override;

  // Observable keys: observableKeys() in the .cpp; the title and the
  // buttons follow the grid's selection.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;
  std::shared_ptr<PFObject> copyObject() const { return std::const_pointer_cast<PFObject>(shared_from_this()); }

 private:
  std::shared_ptr<MXKCourse> course_;
  std::shared_ptr<MXKViewControllerPrimitives> viewControllerPrimitives_;
  std::shared_ptr<LVMConcreteClassMemberGridViewModel> grid_;
  std::weak_ptr<LVMInviteStudentsActionViewModelViewProvidingDelegate> viewProvidingDelegate_;
  std::weak_ptr<LVMConcreteInviteStudentsActionViewModelDelegate> delegate_;
  std::shared_ptr<LVMConcreteSecondaryContentViewModel> secondaryContentViewModel_;
  std::shared_ptr<LVMInviteWaitingStudents> waitingStudents_ = std::make_shared<LVMInviteWaitingStudents>();
  std::string pin_;
  PFErrorRef actionError_;
  bool displaySpinner_ = false;
  bool running_ = false;
  bool addingStudents_ = false;
  std::int64_t invitationClients_ = 0;
  LVMObservableKeys keys_{*this, observableKeys()};
};

// Runs the invitation broadcast of the sheet it owns, through the daemon.
class LVMConcreteInviteStudentsActionViewModelProvider : public LVMViewModelProvider,
                                                         public LVMConcreteInviteStudentsActionViewModelDelegate,
                                                         public KXTTaskOperationNotificationDelegate {
 public:
  // How long adding takes before the sheet shows a spinner.
  static constexpr double kSpinnerDelay = 2.0;

  static std::shared_ptr<LVMConcreteInviteStudentsActionViewModelProvider> make(
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, std::shared_ptr<MXKCourse> course,
      std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel,
      std::shared_ptr<MXKViewControllerPrimitives> viewControllerPrimitives);
  LVMConcreteInviteStudentsActionViewModelProvider(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy,
                                                   std::shared_ptr<MXKCourse> course);
  ~LVMConcreteInviteStudentsActionViewModelProvider() override;

  const std::shared_ptr<LVMConcreteInviteStudentsActionViewModel>& viewModel() const { return viewModel_; }
  const std::shared_ptr<MXKInvitedClassMembersController>& invitedClassMembersController() const {
    return invitedClassMembersController_;
  }

  void viewModelDidRequestToStartBroadcasting(LVMConcreteInviteStudentsActionViewModel& viewModel) override;
  void viewModelDidRequestToAddSelectedClassMembers(LVMConcreteInviteStudentsActionViewModel& viewModel,
                                                    const std::vector<LVMClassMemberViewModelRef>& members) override;
  void viewModelDidRequestToCancel(LVMConcreteInviteStudentsActionViewModel& viewModel) override;
  void taskOperationDidPostNotificationWithNameUserInfo(const std::shared_ptr<KXTRemoteTaskOperation>& operation,
                                                        const std::string& name,
                                                        const PFValue::Dictionary& userInfo) override;

  // A new four-digit code from the kernel's random source.
  static std::string randomPasscode();

 private:
  void resetAddStudentsAction();
  void updateViewModelWithClassMembers();
  void inviteOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);

  std::shared_ptr<LVMConcreteInviteStudentsActionViewModel> viewModel_;
  std::shared_ptr<MXKCourse> course_;
  std::shared_ptr<KXTOperationQueue> queue_;
  std::shared_ptr<KXTRemoteTaskOperation> inviteOperation_;
  std::shared_ptr<MXKInvitedClassMembersController> invitedClassMembersController_;
  PFCancelableRef invitedMembersObservation_;
  PFCancelableRef spinnerTimer_;
};

// The class information shown on a display while students are invited.
class LVMConcreteClassInfoForInvitationSessionViewModel : public PFObject, public PFObservable, public LVMViewModel {
 public:
  LVMConcreteClassInfoForInvitationSessionViewModel(std::shared_ptr<MXKCourse> course,
                                                    std::shared_ptr<LVMConcreteInviteStudentsActionViewModel> sheet);
  ~LVMConcreteClassInfoForInvitationSessionViewModel() override;
  // "Welcome to <name>", the name without leading and trailing spaces and tabs.
  std::string title() const;
  std::string subtitle() const;
  std::shared_ptr<const MXKCourseMascot> mascot() const;
  std::shared_ptr<const MXKCourseBackground> background() const;
  // The sheet's code as shown (the locale's digits), announced under
  // "invitationPin" when the sheet draws a new one.
  std::string invitationPin() const;
  // Observable keys: observableKeys() in the .cpp.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;
  std::shared_ptr<PFObject> copyObject() const override { return std::const_pointer_cast<PFObject>(shared_from_this()); }

 private:
  std::shared_ptr<MXKCourse> course_;
  std::weak_ptr<LVMConcreteInviteStudentsActionViewModel> sheet_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

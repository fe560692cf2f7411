#pragma once
// Casting one student's screen as a teacher command: the action for one
// member and one chosen receiver (each read of `operation` gives a fresh
// LVMBeamcastOperation whose code delegate is the action's), its progress
// sheet (single target; Retry casts again to the same receiver and keeps the
// app as the code delegate), and the text prompt for a receiver's on-screen
// code or password, which answers its handler exactly once. Main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteTextFieldAlertViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteActionViewModel.h"
#include "LessonaryViewModelKit/session/casting/LVMBeamcastOperation.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressViewModel.h"

class LVMConcreteBeamcastActionViewModel : public LVMConcreteActionViewModel {
 public:
  LVMConcreteBeamcastActionViewModel(MXKClassMemberRef classMember, std::shared_ptr<MXKCourse> course,
                                     LVMBeamcastRouteViewModelRef route,
                                     std::shared_ptr<MXKRequestPerformingProtocol> operationProvider);

  std::string title() const override;
  std::shared_ptr<KXTTaskRequest> request() override { return nullptr; }
  std::shared_ptr<KXTOperation> operation() override;
  // Itself when its member is on `devicePlatform`, else nothing.
  std::shared_ptr<LVMActionViewModel> viewModelFilteredToPlatform(std::int64_t devicePlatform) const override;

  const MXKClassMemberRef& classMember() const { return classMember_; }
  const LVMBeamcastRouteViewModelRef& selectedRoute() const { return selectedRoute_; }
  const std::shared_ptr<MXKRequestPerformingProtocol>& operationProvider() const { return operationProvider_; }
  std::shared_ptr<LVMBeamcastOperationDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMBeamcastOperationDelegate> delegate) { delegate_ = std::move(delegate); }

 protected:
  std::shared_ptr<LVMActionViewModel> copyWithClassMembers(std::vector<MXKClassMemberRef> members) const override;

 private:
  MXKClassMemberRef classMember_;
  LVMBeamcastRouteViewModelRef selectedRoute_;
  std::shared_ptr<MXKRequestPerformingProtocol> operationProvider_;
  std::weak_ptr<LVMBeamcastOperationDelegate> delegate_;
};

class LVMConcreteBeamcastActionProgressViewModel : public LVMConcreteActionProgressViewModel {
 public:
  // The sheet of `operation` (an LVMBeamcastOperation), started.
  static std::shared_ptr<LVMConcreteBeamcastActionProgressViewModel> make(
      std::string title, std::shared_ptr<LVMBeamcastOperation> operation,
      std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer, std::shared_ptr<MXKCourse> course);
  using LVMConcreteActionProgressViewModel::LVMConcreteActionProgressViewModel;

  bool isSingleTargetAction() const override { return true; }

 protected:
  std::shared_ptr<KXTOperation> retryableOperationForFailedOperation(const std::shared_ptr<KXTOperation>& failed) override;
};

class LVMConcreteBeamcastPasswordAlertViewModel : public PFObject, public LVMTextPromptAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; choosing it tells its delegate");

 public:
  LVMConcreteBeamcastPasswordAlertViewModel(LVMBeamcastRouteViewModelRef route, LVMBeamcastPasswordHandler passwordHandler);

  const LVMBeamcastRouteViewModelRef& route() const { return route_; }
  // Each answers the handler with the typed text (the empty string when
  // the view has none), or as cancelled; only the first answer counts.
  void confirm() override;
  void cancel() override;
  std::shared_ptr<LVMTextPromptAlertViewModelDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMTextPromptAlertViewModelDelegate> delegate) override { delegate_ = std::move(delegate); }
  bool wantsSecureEntry() const override { return true; }
  bool shouldSelectTextByDefault() const override { return false; }
  const std::string& title() const override { return title_; }
  const std::string& subtitle() const override { return subtitle_; }
  const std::string& placeholderText() const override { return placeholderText_; }
  const std::string& initialText() const override { return initialText_; }
  std::string confirmButtonTitle() const override;
  std::string cancelButtonTitle() const override;
  bool isConfirmButtonEnabled() const override { return true; }
  bool isAnswered() const { return !passwordHandler_; }

  std::shared_ptr<PFObject> copyObject() const override { return std::const_pointer_cast<PFObject>(shared_from_this()); }

 private:
  LVMBeamcastRouteViewModelRef route_;
  LVMBeamcastPasswordHandler passwordHandler_;
  std::weak_ptr<LVMTextPromptAlertViewModelDelegate> delegate_;
  std::string title_;
  std::string subtitle_;
  std::string placeholderText_;
  std::string initialText_;
};

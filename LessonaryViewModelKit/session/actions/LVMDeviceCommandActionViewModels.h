#pragma once
// The commands that act on the selected students' devices without a sheet of
// choices: unlock, lock, hide apps, log out of shared devices, and share
// documents dropped on a student or group. Each says what to send; the
// progress sheet sends it and shows the outcome. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteActionViewModel.h"
#include "MentorixKit/client/MXKRequestPerformingProtocol.h"
#include "platform/foundation/PFURL.h"

class LVMAlertViewModel;
class KXTBatchRemoteTaskOperation;

class LVMConcreteUnlockActionViewModel : public LVMConcreteActionViewModel {
 public:
  LVMConcreteUnlockActionViewModel(std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members)
      : LVMConcreteActionViewModel(std::move(course), std::move(members)) {}
  std::string title() const override;
  std::shared_ptr<KXTTaskRequest> request() override;

 protected:
  std::shared_ptr<LVMActionViewModel> copyWithClassMembers(std::vector<MXKClassMemberRef> members) const override;
};

// Each member's lock request carries the "locked by" label made for the
// teacher's name and that member's device platform.
class LVMConcreteLockActionViewModel : public LVMConcreteActionViewModel {
 public:
  LVMConcreteLockActionViewModel(std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
                                 std::optional<std::string> mentorixName,
                                 std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer);
  std::string title() const override;
  std::shared_ptr<KXTTaskRequest> request() override { return nullptr; }
  std::shared_ptr<KXTOperation> operation() override;
  const std::optional<std::string>& mentorixName() const { return mentorixName_; }

 protected:
  std::shared_ptr<LVMActionViewModel> copyWithClassMembers(std::vector<MXKClassMemberRef> members) const override;

 private:
  std::optional<std::string> mentorixName_;
  std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer_;
};

// A member whose device cannot hide apps (capability bit 4) fails at once
// with MXK error 34, so the others proceed and that student shows as failed.
class LVMConcreteHideAppsActionViewModel : public LVMConcreteActionViewModel {
 public:
  LVMConcreteHideAppsActionViewModel(std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
                                     std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer);
  std::string title() const override;
  bool canRetry() const override { return false; }
  std::shared_ptr<KXTTaskRequest> request() override { return nullptr; }
  std::shared_ptr<KXTOperation> operation() override;

 protected:
  std::shared_ptr<LVMActionViewModel> copyWithClassMembers(std::vector<MXKClassMemberRef> members) const override;

 private:
  std::shared_ptr<KXTRemoteTaskOperation> hideOperationForClassMember(const MXKClassMemberRef& member) const;
  std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer_;
};

// Logs students out of shared devices: only members logged in on a shared
// device (login state 0) take it. Confirmed first with its alert.
class LVMConcreteLogoutActionViewModel : public PFObject, public LVMActionViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMConcreteLogoutActionViewModel(std::vector<MXKClassMemberRef> members) : members_(std::move(members)) {}
  std::vector<MXKClassMemberRef> classMembers() const override;
  std::shared_ptr<LVMActionViewModel> viewModelFilteredToPlatform(std::int64_t devicePlatform) const override;
  LVMActionPlatform platform() const override;
  std::string title() const override;
  std::string finishButtonTitle() const override;
  std::string cancelButtonTitle() const override;
  bool isFinishButtonEnabled() const override { return true; }
  bool isCancelButtonEnabled() const override { return true; }
  bool canRetry() const override { return true; }
  std::shared_ptr<KXTTaskRequest> request() override;
  std::shared_ptr<LVMAlertViewModel> confirmationAlertViewModel() const;

 private:
  std::vector<MXKClassMemberRef> members_;
};

class LVMConcreteShareActionViewModel : public LVMConcreteActionViewModel {
 public:
  // `group`: the group view model the documents were dropped on, or nothing.
  LVMConcreteShareActionViewModel(std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> members,
                                  std::shared_ptr<PFObject> group, std::vector<PFURL> urlsToShare,
                                  std::shared_ptr<MXKRequestPerformingProtocol> operationProvider);
  std::shared_ptr<KXTTaskRequest> request() override { return nullptr; }
  std::shared_ptr<KXTOperation> operation() override;
  const std::shared_ptr<PFObject>& selectedGroup() const { return group_; }
  const std::vector<PFURL>& urls() const { return urls_; }
  void setOperationProvider(std::shared_ptr<MXKRequestPerformingProtocol> provider) { provider_ = std::move(provider); }

 protected:
  std::shared_ptr<LVMActionViewModel> copyWithClassMembers(std::vector<MXKClassMemberRef> members) const override;

 private:
  std::shared_ptr<PFObject> group_;
  std::vector<PFURL> urls_;
  std::shared_ptr<MXKRequestPerformingProtocol> provider_;
};

#pragma once
// Students who ask on their device to leave the class: one alert per student
// (however many devices), oldest first, to keep the student (Keep) or let the
// student go. Letting go makes every device of the student leave the class
// and then deletes the student once; keeping tells the devices the request
// was denied. A student whose answer is being carried out gets no second
// alert until the devices stop reporting the request or go offline. The
// queue is observable under "alertViewModels" with indexed insertions and
// removals. Main thread.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMDestructiveAlertViewModel.h"
#include "MentorixKit/client/MXKClassMemberProviding.h"
#include "MentorixKit/client/MXKUnenrollRequestPerformingProtocol.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LVMConcreteUnenrollAlertViewModel;

class LVMConcreteUnenrollAlertViewModelDelegate {
 public:
  virtual ~LVMConcreteUnenrollAlertViewModelDelegate() = default;
  virtual void didAcceptStudentRequestToUnenroll(const std::shared_ptr<LVMConcreteUnenrollAlertViewModel>& alert) = 0;
  virtual void didDenyStudentRequestToUnenroll(const std::shared_ptr<LVMConcreteUnenrollAlertViewModel>& alert) = 0;
};

// The first button (Keep) denies, the second lets the student go.
class LVMConcreteUnenrollAlertViewModel : public PFObject, public LVMAlertViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  LVMConcreteUnenrollAlertViewModel(MXKClassMemberRef classMember,
                                    std::weak_ptr<LVMConcreteUnenrollAlertViewModelDelegate> delegate)
      : classMember_(std::move(classMember)), delegate_(std::move(delegate)) {}
  void accept();
  void deny();
  std::string studentIdentifier() const { return classMember_->studentIdentifier(); }
  std::string alertIdentifier() const;
  std::string title() const override;
  std::string subtitle() const override;
  std::string firstButtonTitle() const override;
  std::optional<std::string> secondButtonTitle() const override;
  std::shared_ptr<PFObject> copyObject() const override {
    return std::make_shared<LVMConcreteUnenrollAlertViewModel>(classMember_, delegate_);
  }
  const MXKClassMemberRef& classMember() const { return classMember_; }

 private:
  MXKClassMemberRef classMember_;
  std::weak_ptr<LVMConcreteUnenrollAlertViewModelDelegate> delegate_;
};

class LVMConcreteUnenrollAlertsViewModel : public PFObject,
                                           public PFObservable,
                                           public LVMConcreteUnenrollAlertViewModelDelegate {
 public:
  // `classMemberProvider` must also be observable under "classMembers".
  static std::shared_ptr<LVMConcreteUnenrollAlertsViewModel> make(
      std::shared_ptr<MXKClassMemberProviding> classMemberProvider,
      std::shared_ptr<MXKUnenrollRequestPerformingProtocol> requestPerformer);

  std::vector<std::shared_ptr<LVMConcreteUnenrollAlertViewModel>> alertViewModels() const { return queue_; }

  void didAcceptStudentRequestToUnenroll(const std::shared_ptr<LVMConcreteUnenrollAlertViewModel>& alert) override;
  void didDenyStudentRequestToUnenroll(const std::shared_ptr<LVMConcreteUnenrollAlertViewModel>& alert) override;

  LVMConcreteUnenrollAlertsViewModel(std::shared_ptr<MXKClassMemberProviding> classMemberProvider,
                                     std::shared_ptr<MXKUnenrollRequestPerformingProtocol> requestPerformer);

  // Observable keys: observableKeys() in the .cpp; the queue is stored and
  // changed one insertion or removal at a time.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;

 private:
  void updateClassMembers();
  void updateAlerts();
  void dequeue(const std::string& studentIdentifier);
  // Records the answer and gives the student's current members (one per device).
  std::vector<MXKClassMemberRef> takeAnswer(const std::shared_ptr<LVMConcreteUnenrollAlertViewModel>& alert);

  std::shared_ptr<MXKClassMemberProviding> provider_;
  std::shared_ptr<MXKUnenrollRequestPerformingProtocol> requestPerformer_;
  std::vector<MXKClassMemberRef> members_;
  std::map<std::string, std::shared_ptr<LVMConcreteUnenrollAlertViewModel>> alertsByStudent_;
  std::vector<std::shared_ptr<LVMConcreteUnenrollAlertViewModel>> queue_;
  std::map<std::string, std::shared_ptr<LVMConcreteUnenrollAlertViewModel>> pendingByStudent_;
  PFCancelableRef providerObservation_;
  std::vector<PFCancelableRef> memberObservations_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

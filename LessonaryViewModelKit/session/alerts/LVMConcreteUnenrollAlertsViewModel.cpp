/*
 * Keeps a queue of alerts for students who ask to leave the class and carries out the teacher's
 * answers. A change in the provider's member list renews the observers on the members; a change in
 * a member's request or online state then adds or removes alerts, announced under the
 * alertViewModels key. An answer goes from the alert through its weak delegate back to the queue,
 * which marks the student as pending, drops the alert and starts background operations. The queue
 * and its map by student have to change together, since the map decides whether a student already
 * has an alert.
 */
#include "LessonaryViewModelKit/session/alerts/LVMConcreteUnenrollAlertsViewModel.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKNonStrscanStrings.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

LVM_LOCALIZED_TABLE("Localizable", {{"%@ has requested to be removed from this class.",
                                     "%@ has requested to be removed from this class."},
                                    {"This action cannot be undone.", "This action cannot be undone."},
                                    {"Keep", "Keep"}});

namespace {
// A function-local static is built on first use, so the logger does not depend on the order in
// which globals are initialized.
const PFLogger& unenrollLog() {
  static const PFLogger logger("com.vorel.LessonaryViewModelKit", "General");
  return logger;
}
}  // namespace

// --- One alert

void LVMConcreteUnenrollAlertViewModel::accept() {
  // The delegate is held weakly: once the queue is gone an answer does nothing. sharedAs hands
  // over this same alert, which must therefore be owned by a shared_ptr.
  if (auto delegate = delegate_.lock()) delegate->didAcceptStudentRequestToUnenroll(sharedAs<LVMConcreteUnenrollAlertViewModel>());
}
void LVMConcreteUnenrollAlertViewModel::deny() {
  if (auto delegate = delegate_.lock()) delegate->didDenyStudentRequestToUnenroll(sharedAs<LVMConcreteUnenrollAlertViewModel>());
}
std::string LVMConcreteUnenrollAlertViewModel::alertIdentifier() const {
  // The student identifier makes the value differ between students: s42 gives s42_ followed by the
  // unenroll suffix.
  return PFFormat("%@_%@", studentIdentifier(), std::string(MXKUserNotificationActionUnenrollRequestIdentifierSuffix));
}
std::string LVMConcreteUnenrollAlertViewModel::title() const {
  return PFFormat(LVMLocalizedString("%@ has requested to be removed from this class.",
                                     "Student has requested to leave the class alert title. %@ is the student's name. "
                                     "Here 'class' refers to a group of students."),
                  classMember_->fullName().value_or(""));
}
std::string LVMConcreteUnenrollAlertViewModel::subtitle() const {
  return LVMLocalizedString("This action cannot be undone.", "Request to unenroll alert descriptive text");
}
// Here the first button is the one that refuses the request and the second the one that accepts
// it, so the button that removes the student is not the first.
std::string LVMConcreteUnenrollAlertViewModel::firstButtonTitle() const {
  return LVMLocalizedString("Keep", "Deny student request to leave the class alert action button title");
}
std::optional<std::string> LVMConcreteUnenrollAlertViewModel::secondButtonTitle() const {
  return MXKNonStrscanStrings::strings().acceptStudentRequestToUnenrollFromClassButtonTitle();
}

// --- The queue

std::shared_ptr<LVMConcreteUnenrollAlertsViewModel> LVMConcreteUnenrollAlertsViewModel::make(
    std::shared_ptr<MXKClassMemberProviding> classMemberProvider,
    std::shared_ptr<MXKUnenrollRequestPerformingProtocol> requestPerformer) {
  // Observation is set up here and not in the constructor, because a weak pointer to the object
  // can be had only once a shared_ptr owns it.
  auto alerts = std::make_shared<LVMConcreteUnenrollAlertsViewModel>(std::move(classMemberProvider), std::move(requestPerformer));
  std::weak_ptr<LVMConcreteUnenrollAlertsViewModel> weak = alerts;
  // Only an observable provider can report later changes; with another kind the list is read just
  // once, below. The callback holds a weak pointer so that the observation, which the queue
  // stores, does not keep the queue itself alive.
  if (auto* observable = dynamic_cast<PFObservable*>(alerts->provider_.get())) {
    alerts->providerObservation_ = observable->addObserver("classMembers", PFKeyValueObservingOptionNew,
                                                           [weak](const PFKeyValueChange&) {
                                                             if (auto self = weak.lock()) self->updateClassMembers();
                                                           });
  }
  // Students who are already asking when the queue is made get their alerts through this first
  // read. The provider must not be null, since it is dereferenced without a test.
  alerts->updateClassMembers();
  return alerts;
}

LVMConcreteUnenrollAlertsViewModel::LVMConcreteUnenrollAlertsViewModel(
    std::shared_ptr<MXKClassMemberProviding> classMemberProvider,
    std::shared_ptr<MXKUnenrollRequestPerformingProtocol> requestPerformer)
    : provider_(std::move(classMemberProvider)), requestPerformer_(std::move(requestPerformer)) {}

void LVMConcreteUnenrollAlertsViewModel::updateClassMembers() {
  auto members = provider_->classMembers();
  auto sorted = [](std::vector<MXKClassMemberRef> list) {
    std::sort(list.begin(), list.end());
    return list;
  };
  // Sorted copies are compared, so order does not count: A, B and B, A are the same class and the
  // present observers stay. A member added, removed or replaced by another object makes the lists
  // differ.
  if (sorted(members) == sorted(members_)) return;
  members_ = std::move(members);
  // The old observations are dropped before new ones are made, so a member found in both lists is
  // not observed twice for the same key.
  memberObservations_.clear();
  auto weak = weakAs<LVMConcreteUnenrollAlertsViewModel>();
  for (const auto& member : members_)
    for (const char* key : {"requestingUnenroll", "online"})
      memberObservations_.push_back(member->addObserver(key, PFKeyValueObservingOptionNew, [weak](const PFKeyValueChange&) {
        if (auto self = weak.lock()) self->updateAlerts();
      }));
  // The new observers report only later changes, so the state the members have now is checked
  // here.
  updateAlerts();
}

void LVMConcreteUnenrollAlertsViewModel::updateAlerts() {
  for (const auto& member : members_) {
    const std::string student = member->studentIdentifier();
    if (member->isOnline() && member->requestingUnenroll()) {
      // A student with an open or an answered request gets no second alert. For example, a request
      // queues an alert, the answer moves the student to pending, and further updates stop here
      // until the request is withdrawn or the member goes offline; after that a new request queues
      // a new alert.
      if (alertsByStudent_.contains(student) || pendingByStudent_.contains(student)) continue;
      auto alert = std::make_shared<LVMConcreteUnenrollAlertViewModel>(
          member, std::static_pointer_cast<LVMConcreteUnenrollAlertViewModelDelegate>(
                      sharedAs<LVMConcreteUnenrollAlertsViewModel>()));
      // Recorded before observers are told, so an update set off by the notification already finds
      // the student's alert and does not add another.
      alertsByStudent_[student] = alert;
      // The index is taken before the alert is appended and so names its future place: with two
      // alerts waiting it is 2. The will and did calls must enclose the change and use the same
      // index.
      const PFIndexSet index(queue_.size());
      willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Insertion, index, "alertViewModels");
      queue_.push_back(alert);
      didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Insertion, index, "alertViewModels");
      unenrollLog().info("Enqueuing request-to-unenroll alert view model for student with identifier: %{public}@", student);
    } else {
      // The request is over or the member is offline, so the pending mark goes and a later request
      // can be shown again.
      pendingByStudent_.erase(student);
      if (alertsByStudent_.contains(student)) {
        dequeue(student);
        unenrollLog().info("Dequeuing request-to-unenroll alert view model for student with identifier: %{public}@", student);
      }
    }
  }
}

void LVMConcreteUnenrollAlertsViewModel::dequeue(const std::string& studentIdentifier) {
  auto found = alertsByStudent_.find(studentIdentifier);
  if (found == alertsByStudent_.end()) return;
  // Keeps the alert alive and at hand after its map entry is erased, as the search in the queue
  // below needs it.
  auto alert = found->second;
  alertsByStudent_.erase(found);
  auto position = std::find(queue_.begin(), queue_.end(), alert);
  if (position == queue_.end()) return;
  // The position is turned into an index before the erase, which invalidates the iterator.
  // Removing the last of three alerts reports index 2.
  const PFIndexSet index(static_cast<std::size_t>(position - queue_.begin()));
  willChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Removal, index, "alertViewModels");
  queue_.erase(position);
  didChangeValuesAtIndexesForKey(PFKeyValueChangeKind::Removal, index, "alertViewModels");
}

// The answer is being carried out: the alert leaves the queue, and the
// student gets no new one while the devices still report the request.
std::vector<MXKClassMemberRef> LVMConcreteUnenrollAlertsViewModel::takeAnswer(
    const std::shared_ptr<LVMConcreteUnenrollAlertViewModel>& alert) {
  const std::string student = alert->studentIdentifier();
  // Marked as pending before the alert is dequeued, so an update set off by the removal
  // notification does not queue the same request again.
  pendingByStudent_[student] = alert;
  dequeue(student);
  // One student can match several members, and the answer goes to all of them. The list is empty
  // when the student is no longer in members_, and both callers then stop.
  std::vector<MXKClassMemberRef> members;
  for (const auto& member : members_)
    if (member->studentIdentifier() == student) members.push_back(member);
  return members;
}

void LVMConcreteUnenrollAlertsViewModel::didAcceptStudentRequestToUnenroll(
    const std::shared_ptr<LVMConcreteUnenrollAlertViewModel>& alert) {
  const std::string student = alert->studentIdentifier();
  auto members = takeAnswer(alert);
  if (members.empty()) return;
  auto leave = requestPerformer_->operationToLeaveControlGroupForClassMembers(members);
  auto remove = requestPerformer_->operationToDeleteClassMembers(members);
  // Both operations must exist before either is queued, so the student is not deleted without a
  // leave operation ahead of it.
  if (!leave || !remove) return;
  // The handler runs after this method has returned, so it captures its own copy of the student
  // identifier. An error is only logged.
  leave->addTargetSelectorForOperationEvents(
      nullptr,
      [student](const std::shared_ptr<KXTOperation>& operation) {
        if (operation->error())
          unenrollLog().error("Remove students from course for %{public}@ failed: %{public}@", student,
                              PFVerboseDescription(operation->error()));
      },
      KXTOperationEventFinished);
  remove->addTargetSelectorForOperationEvents(
      nullptr,
      [](const std::shared_ptr<KXTOperation>& operation) {
        if (operation->error())
          unenrollLog().error("Failed to delete student %{public}@", PFVerboseDescription(operation->error()));
      },
      KXTOperationEventFinished);
  // The devices leave the class before the student is deleted from it.
  remove->addDependency(leave);
  // The dependency has to be set before either operation is added, because a queued operation may
  // begin at once.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(leave);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(remove);
}

void LVMConcreteUnenrollAlertsViewModel::didDenyStudentRequestToUnenroll(
    const std::shared_ptr<LVMConcreteUnenrollAlertViewModel>& alert) {
  // Refusing takes the alert away just as accepting does, but needs a single operation and leaves
  // the student in the class.
  auto members = takeAnswer(alert);
  if (members.empty()) return;
  auto deny = requestPerformer_->operationToDenyUnenrollRequestForClassMembers(members);
  if (!deny) return;
  deny->addTargetSelectorForOperationEvents(
      nullptr,
      [](const std::shared_ptr<KXTOperation>& operation) {
        if (operation->error()) {
          unenrollLog().error("Failed to deny request to leave class %{public}@", PFVerboseDescription(operation->error()));
        } else {
          unenrollLog().info("Successfully denied request to leave class");
        }
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(deny);
}

const LVMObservableKeyTable& LVMConcreteUnenrollAlertsViewModel::observableKeys() {
  using Alerts = LVMConcreteUnenrollAlertsViewModel;
  // Built once, on the first call, and shared by the instances of the class.
  static const LVMObservableKeyTable table = LVMObservableKeyList<Alerts>()
                                                 .key("alertViewModels", &Alerts::alertViewModels)
                                                 .done("LVMConcreteUnenrollAlertsViewModel");
  return table;
}

PFValue LVMConcreteUnenrollAlertsViewModel::valueForKey(std::string_view key) const {
  // A key that keys_ has no value for is passed on to PFObservable.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

/*
 * Keeps the process's delivered requests in a list in memory, guarded by mutex_. Adding a request
 * updates the list under the lock, then logs and reports the result once the lock is released.
 * Readers get copies, so they can go through the answer while other threads change the list.
 */
#include "platform/foundation/PFUserNotificationCenter.h"

#include <algorithm>
#include <cerrno>

#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFWorkerPool.h"

PFUserNotificationCenter& PFUserNotificationCenter::current() {
  // Allocated and not deleted, so a worker task that still uses the centre at process exit does
  // not meet a destroyed object.
  static PFUserNotificationCenter* center = new PFUserNotificationCenter();
  return *center;
}

void PFUserNotificationCenter::addNotificationRequest(const PFUserNotificationRequest& request,
                                                      const std::function<void(PFErrorRef)>& completion) {
  PFErrorRef error;
  if (request.identifier.empty()) {
    error = PFError::posixError(EINVAL);
  } else {
    std::lock_guard lock(mutex_);
    // Erasing before appending keeps identifiers unique and moves a repeated one to the end:
    // adding a again to [a, b] gives [b, a].
    std::erase_if(delivered_, [&](const auto& r) { return r.identifier == request.identifier; });
    delivered_.push_back(request);
  }
  if (!error) {
    // Title and body may name people; the log shows only the identifier and category.
    static const PFLogger log("com.vorel.lessonary", "Notifications");
    log.info("Delivered user notification %{public}@ (category %{public}@)", request.identifier,
             request.content.categoryIdentifier);
  }
  // Runs with mutex_ released, so the completion may call back into the centre; the mutex is not
  // recursive.
  if (completion) completion(error);
}

std::vector<PFUserNotificationRequest> PFUserNotificationCenter::deliveredNotifications() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

void PFUserNotificationCenter::getDeliveredNotifications(
    std::function<void(std::vector<PFUserNotificationRequest>)> completion) const {
  // The list is copied when the task runs, not at the call, so changes made in between show in the
  // answer.
  PFWorkerPool::shared().submit([this, completion = std::move(completion)] { completion(deliveredNotifications()); });
}

void PFUserNotificationCenter::removeDeliveredNotificationsWithIdentifiers(const std::vector<std::string>& identifiers) {
  std::lock_guard lock(mutex_);
  std::erase_if(delivered_, [&](const auto& r) {
    return std::find(identifiers.begin(), identifiers.end(), r.identifier) != identifiers.end();
  });
}

std::vector<PFUserNotificationRequest> PFUserNotificationCenter::pendingNotificationRequests() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

void PFUserNotificationCenter::removeAllDeliveredNotifications() {
  std::lock_guard lock(mutex_);
  delivered_.clear();
}

void PFUserNotificationCenter::removeAllPendingNotificationRequests() {
  std::lock_guard lock(mutex_);
  pending_.clear();
}

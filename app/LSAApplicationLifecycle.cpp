/*
 * Keeps the life cycle state a test drives, telling observers of each move and tracking background
 * tasks by number. Each move first changes the foreground flag, then calls a list of observers
 * gathered beforehand. Tasks leave the table only when they are ended.
 */
#include "app/LSAApplicationLifecycle.h"

#include <algorithm>

#include "MentorixKit/core/primitives/MXKApplicationLifecycleObserver.h"

void LSAApplicationLifecycle::addLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) {
  // A null observer is ignored here. Expired entries are not cleared on adding; they wait for the
  // next removal and are passed over until then.
  if (observer) observers_.push_back(observer);
}

void LSAApplicationLifecycle::removeLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) {
  std::erase_if(observers_, [&](const auto& weak) { return weak.expired() || weak.lock() == observer; });
}

unsigned long LSAApplicationLifecycle::beginBackgroundTaskWithNameExpirationHandler(
    const std::string& name, std::function<void()> expirationHandler) {
  const unsigned long identifier = nextTask_++;
  tasks_[identifier] = Task{name, std::move(expirationHandler)};
  return identifier;
}

void LSAApplicationLifecycle::endBackgroundTaskWithIdentifier(unsigned long identifier) { tasks_.erase(identifier); }

// The strong pointers keep every gathered observer alive for the whole round, so one whose last
// other owner lets go midway is still told. Changes to the registrations take effect from the next
// round.
std::vector<std::shared_ptr<MXKApplicationLifecycleObserver>> LSAApplicationLifecycle::liveObservers() {
  std::vector<std::shared_ptr<MXKApplicationLifecycleObserver>> live;
  for (const auto& weak : observers_)
    if (auto observer = weak.lock()) live.push_back(std::move(observer));
  return live;
}

void LSAApplicationLifecycle::enterBackground() {
  foreground_ = false;
  for (const auto& observer : liveObservers()) observer->applicationDidEnterBackground();
}

void LSAApplicationLifecycle::enterForeground() {
  foreground_ = true;
  for (const auto& observer : liveObservers()) observer->applicationWillEnterForeground();
}

void LSAApplicationLifecycle::expire(unsigned long identifier) {
  auto task = tasks_.find(identifier);
  if (task == tasks_.end() || !task->second.expirationHandler) return;
  // Run from a copy, because a handler that ends its own task erases the stored function while it
  // is running.
  auto handler = task->second.expirationHandler;
  handler();
}

std::map<unsigned long, std::string> LSAApplicationLifecycle::heldBackgroundTasks() const {
  std::map<unsigned long, std::string> held;
  for (const auto& [identifier, task] : tasks_) held.emplace(identifier, task.name);
  return held;
}

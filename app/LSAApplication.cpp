/*
 * Plays the application for the model library, holding the foreground flag, a list of weak
 * observers and a table of background tasks. Moves between foreground and background, and
 * termination, go out through one shared helper that walks a copy of the list. Tasks stay in the
 * table until they are ended, and running out of time does not remove them.
 */
#include "app/LSAApplication.h"

#include <algorithm>

std::shared_ptr<MXKApplicationLifecyclePrimitives> LSAApplication::lifecycle() {
  // The inherited shared_from_this() is cast back to this class, which converts to the lifecycle
  // interface. The application must therefore be owned by a shared_ptr.
  return std::static_pointer_cast<LSAApplication>(shared_from_this());
}

void LSAApplication::addLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) {
  // Dropping dead entries here keeps the list from growing. Duplicates are not filtered, so an
  // observer added twice is told twice, and one removal drops both entries.
  std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
  observers_.push_back(observer);
}

void LSAApplication::removeLifecycleObserver(const std::shared_ptr<MXKApplicationLifecycleObserver>& observer) {
  std::erase_if(observers_, [&](const auto& weak) { return weak.expired() || weak.lock() == observer; });
}

std::size_t LSAApplication::observerCount() const {
  return std::count_if(observers_.begin(), observers_.end(), [](const auto& weak) { return !weak.expired(); });
}

namespace {
// Each observer is locked only when its turn comes. One destroyed earlier in the round is skipped,
// one removed but still alive is still told, and one added waits for the next round.
template <class Call>
void tellObservers(const std::vector<std::weak_ptr<MXKApplicationLifecycleObserver>>& observers, Call call) {
  // A copy: an observer may come or go while it is told.
  for (const auto& weak : std::vector(observers))
    if (auto observer = weak.lock()) call(*observer);
}
}  // namespace

void LSAApplication::enterForeground() {
  // Set before the observers are told, so one that asks for the state sees the new one.
  foreground_ = true;
  tellObservers(observers_, [](auto& observer) { observer.applicationWillEnterForeground(); });
}

void LSAApplication::enterBackground() {
  foreground_ = false;
  tellObservers(observers_, [](auto& observer) { observer.applicationDidEnterBackground(); });
}

void LSAApplication::terminate() {
  tellObservers(observers_, [](auto& observer) { observer.applicationWillTerminate(); });
}

unsigned long LSAApplication::beginBackgroundTaskWithNameExpirationHandler(const std::string& name,
                                                                           std::function<void()> expirationHandler) {
  // Numbers only go up, so ending a task twice cannot drop a later one.
  const unsigned long identifier = nextTask_++;
  tasks_[identifier] = Task{name, std::move(expirationHandler)};
  return identifier;
}

void LSAApplication::endBackgroundTaskWithIdentifier(unsigned long identifier) { tasks_.erase(identifier); }

void LSAApplication::expire(unsigned long identifier) {
  auto task = tasks_.find(identifier);
  if (task == tasks_.end() || !task->second.expirationHandler) return;
  // A copy: the handler usually ends its task, which drops the stored one.
  auto handler = task->second.expirationHandler;
  handler();
}

std::map<unsigned long, std::string> LSAApplication::heldBackgroundTasks() const {
  std::map<unsigned long, std::string> held;
  for (const auto& [identifier, task] : tasks_) held.emplace(identifier, task.name);
  return held;
}

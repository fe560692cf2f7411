/*
 * Owns the open windows and ties them together through hooks. Opening and restoring both go
 * through addWindow(), which wires a window's hooks, lists it, foregrounds it and then configures
 * it. Activating a window backgrounds the others, and closing one drops it from the list. The
 * hooks hold this object weakly, so a window kept elsewhere can outlive it.
 */
#include "app/LSAWindowPrimitives.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/PFFormat.h"

LSAWindowPrimitives::LSAWindowPrimitives(std::shared_ptr<LSAAlertScript> alertScript)
    : alertScript_(std::move(alertScript)) {}

std::vector<std::shared_ptr<LVMWindow>> LSAWindowPrimitives::windows() {
  return {windows_.begin(), windows_.end()};
}

void LSAWindowPrimitives::openWindowForBehavior(std::shared_ptr<PFUserActivity> activity,
                                                LVMWindowOpenBehavior behavior) {
  // Stable for the same window across launches of the stand-in: the n-th
  // window opened has the n-th identifier.
  addWindow(PFFormat("window-%ld", static_cast<long>(opened_ + 1)), std::move(activity), behavior);
}

std::shared_ptr<LSAWindow> LSAWindowPrimitives::restoreWindow(const std::string& persistentIdentifier) {
  return addWindow(persistentIdentifier, nullptr, LVMWindowOpenBehavior::default_);
}

std::shared_ptr<LSAWindow> LSAWindowPrimitives::addWindow(std::string persistentIdentifier,
                                                          std::shared_ptr<PFUserActivity> activity,
                                                          LVMWindowOpenBehavior behavior) {
  // Restored windows count too: after one restore on a fresh object, the next window opened is
  // window-2.
  ++opened_;
  auto window = std::make_shared<LSAWindow>(std::move(persistentIdentifier), activity, behavior, alertScript_);
  std::weak_ptr<LSAWindowPrimitives> weakSelf = weak_from_this();
  window->setOnActivate([weakSelf](LSAWindow& activated) {
    if (auto self = weakSelf.lock()) self->backgroundAllBut(activated);
  });
  window->setOnClose([weakSelf](LSAWindow& closed) {
    if (auto self = weakSelf.lock()) self->forget(closed);
  });
  windows_.push_back(window);
  // Comes after the hooks are set, as activation backgrounds the others through one of them; the
  // configure hook then runs with this window already activated.
  window->activate();
  if (configure_) configure_(window, activity);
  return window;
}

void LSAWindowPrimitives::backgroundAllBut(const LSAWindow& window) {
  for (const auto& other : windows_) {
    // Calls moveToState() directly below, so no hook runs and this does not recurse.
    if (other.get() != &window && other->state() == LVMWindowState::foregrounded)
      other->moveToState(LVMWindowState::backgrounded);
  }
}

void LSAWindowPrimitives::quit() {
  auto leaving = std::exchange(windows_, {});
  leaving.clear();
}

void LSAWindowPrimitives::forget(const LSAWindow& window) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == &window; });
  // A window closed after quit() emptied the list is not found, and nothing happens.
  if (it == windows_.end()) return;
  // Released once the list no longer holds it, as quit() does.
  auto leaving = std::move(*it);
  windows_.erase(it);
}

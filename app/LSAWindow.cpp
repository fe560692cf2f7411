/*
 * Keeps one window's state and its alerts, with closed as the final state. Both activate() and
 * close() publish through moveToState() first and call the app's hook afterwards, so the hook sees
 * the new state. The alerts sit in a shared list that each cancellable points to weakly, so a
 * cancellable may outlive the window.
 */
#include "app/LSAWindow.h"

#include <algorithm>

#include "app/LSAAlertScript.h"
#include "platform/foundation/PFUserActivity.h"

LSAWindow::LSAWindow(std::string persistentIdentifier, std::shared_ptr<PFUserActivity> activity,
                     LVMWindowOpenBehavior behavior, std::shared_ptr<LSAAlertScript> alertScript)
    : persistentIdentifier_(std::move(persistentIdentifier)),
      activity_(std::move(activity)),
      behavior_(behavior),
      alertScript_(std::move(alertScript)),
      alerts_(std::make_shared<std::vector<std::shared_ptr<LVMNewAlertViewModel>>>()) {}

pub::AnyPublisher<LVMWindowState, pub::Never> LSAWindow::statePublisher() { return state_.eraseToAnyPublisher(); }

void LSAWindow::moveToState(LVMWindowState state) {
  // A closed window stays closed.
  if (state_.value() == LVMWindowState::closed) return;
  state_.send(state);
}

void LSAWindow::activate() {
  if (state_.value() == LVMWindowState::closed) return;
  moveToState(LVMWindowState::foregrounded);
  if (onActivate_) onActivate_(*this);
}

void LSAWindow::close() {
  // Without this check a second close would run the hook again.
  if (state_.value() == LVMWindowState::closed) return;
  moveToState(LVMWindowState::closed);
  // A copy: the hook may release this window.
  auto onClose = onClose_;
  if (onClose) onClose(*this);
}

pub::AnyCancellable LSAWindow::presentAlert(std::shared_ptr<LVMNewAlertViewModel> alert) {
  // Listed before the script hears of it, so presentedAlerts() already includes it by then.
  alerts_->push_back(alert);
  if (alertScript_) alertScript_->alertWasPresented(alert, persistentIdentifier_);
  // Taking the alert down forgets it; the window may be gone by then.
  std::weak_ptr<std::vector<std::shared_ptr<LVMNewAlertViewModel>>> weakAlerts = alerts_;
  std::weak_ptr<LVMNewAlertViewModel> weakAlert = alert;
  return pub::AnyCancellable([weakAlerts, weakAlert] {
    auto alerts = weakAlerts.lock();
    auto shown = weakAlert.lock();
    if (!alerts || !shown) return;
    // Matches by pointer, so a different alert with the same content stays.
    alerts->erase(std::remove(alerts->begin(), alerts->end(), shown), alerts->end());
  });
}

std::vector<std::shared_ptr<LVMNewAlertViewModel>> LSAWindow::presentedAlerts() const { return *alerts_; }

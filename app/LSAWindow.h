#pragma once
// A window of the stand-in app, kept in memory: what the view models set on
// it, its state (published as it changes), and the alerts presented in it,
// which the app's alert script answers.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/windows/LVMWindow.h"
#include "platform/publish/CurrentValueSubject.h"

class LSAAlertScript;
class PFUserActivity;

class LSAWindow : public LVMWindow {
 public:
  LSAWindow(std::string persistentIdentifier, std::shared_ptr<PFUserActivity> activity, LVMWindowOpenBehavior behavior,
            std::shared_ptr<LSAAlertScript> alertScript);

  std::optional<LVMWindowKind> kind() override { return kind_; }
  void setKind(std::optional<LVMWindowKind> kind) override { kind_ = std::move(kind); }
  PFSize maximumSize() override { return maximumSize_; }
  void setMaximumSize(PFSize size) override { maximumSize_ = size; }
  std::string persistentIdentifier() override { return persistentIdentifier_; }
  LVMWindowState state() override { return state_.value(); }
  pub::AnyPublisher<LVMWindowState, pub::Never> statePublisher() override;
  // Foregrounds the window and backgrounds the app's other foreground ones
  // (LSAWindowPrimitives does that part).
  void activate() override;
  // Publishes `closed`; the app forgets the window.
  void close() override;
  pub::AnyCancellable presentAlert(std::shared_ptr<LVMNewAlertViewModel> alert) override;
  pub::AnyCancellableSet& cancellables() override { return cancellables_; }

  // The activity the window was opened for, and how.
  const std::shared_ptr<PFUserActivity>& activity() const { return activity_; }
  LVMWindowOpenBehavior openBehavior() const { return behavior_; }
  // The alerts shown now, oldest first; a cancelled one is taken down.
  std::vector<std::shared_ptr<LVMNewAlertViewModel>> presentedAlerts() const;

  // The app's side: the platform moved the window to `state`.
  void moveToState(LVMWindowState state);
  // What the app does when the window is activated or closed. The close
  // hook may release the window: nothing of it is touched afterwards.
  void setOnActivate(std::function<void(LSAWindow&)> onActivate) { onActivate_ = std::move(onActivate); }
  void setOnClose(std::function<void(LSAWindow&)> onClose) { onClose_ = std::move(onClose); }

 private:
  std::string persistentIdentifier_;
  std::shared_ptr<PFUserActivity> activity_;
  LVMWindowOpenBehavior behavior_;
  std::shared_ptr<LSAAlertScript> alertScript_;
  std::optional<LVMWindowKind> kind_;
  PFSize maximumSize_{};
  pub::CurrentValueSubject<LVMWindowState, pub::Never> state_{LVMWindowState::unknown};
  pub::AnyCancellableSet cancellables_;
  std::shared_ptr<std::vector<std::shared_ptr<LVMNewAlertViewModel>>> alerts_;
  std::function<void(LSAWindow&)> onActivate_;
  std::function<void(LSAWindow&)> onClose_;
};

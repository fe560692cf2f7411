#pragma once
// One of the app's windows (or scenes), as the view models see it. The app
// implements it; every call is on the main thread, and the state publisher
// publishes there, `closed` when the window goes away.

#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/windows/LVMWindowKind.h"
#include "LessonaryViewModelKit/foundation/windows/LVMWindowState.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/AnyPublisher.h"

class LVMNewAlertViewModel;

class LVMWindow {
 public:
  virtual ~LVMWindow() = default;
  // What the window shows: nothing until the app root has configured it,
  // then set by the app root after each content decision.
  virtual std::optional<LVMWindowKind> kind() = 0;
  virtual void setKind(std::optional<LVMWindowKind> kind) = 0;
  virtual PFSize maximumSize() = 0;
  virtual void setMaximumSize(PFSize size) = 0;
  // The same for the same window across launches (the key of the
  // agenda-editor restoration table).
  virtual std::string persistentIdentifier() = 0;
  virtual LVMWindowState state() = 0;
  virtual pub::AnyPublisher<LVMWindowState, pub::Never> statePublisher() = 0;
  // Brings the window to the front.
  virtual void activate() = 0;
  virtual void close() = 0;
  // Shows the alert in the window; cancelling the result takes it down.
  virtual pub::AnyCancellable presentAlert(std::shared_ptr<LVMNewAlertViewModel> alert) = 0;
  // Subscriptions that live as long as the window.
  virtual pub::AnyCancellableSet& cancellables() = 0;
};

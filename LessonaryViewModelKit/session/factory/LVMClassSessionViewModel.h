#pragma once
// The root view model of one running class, as the app shell and the
// factory hold it: the part that begins and ends the class's session. The
// app sets the lifecycle delegate, calls beginClassSession when it opens the
// class window (after openLiveAgendaDocument when a document comes with it),
// and userClosedClassScene when the window's scene closes.

#include <memory>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"

class LVMClassSessionViewModel;
class LVMClassSessionWhiteboard;
class LVMLiveAgendaDocument;
class MXKClassSessionController;

// The app's side: a class window whose class ended elsewhere is asked to go.
class LVMClassSessionLifecycleDelegate {
 public:
  virtual ~LVMClassSessionLifecycleDelegate() = default;
  virtual void classSessionViewModelWantsDismissal(const std::shared_ptr<LVMClassSessionViewModel>& viewModel) = 0;
};

class LVMClassSessionViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMClassSessionViewModel() = default;
  // Takes this window's claim on the course's flame, once.
  virtual void beginClassSession() = 0;
  // End Class: the next stopAdvertisingClass ends the class for every window.
  virtual void endClassSession() = 0;
  virtual void popToClasses() = 0;
  // Gives this window's claim back (after End Class, puts the flame out).
  virtual void stopAdvertisingClass() = 0;
  virtual void userClosedClassScene() = 0;
  virtual void openLiveAgendaDocument(const std::shared_ptr<LVMLiveAgendaDocument>& document) = 0;
  virtual void summonAgendaWindow() = 0;

  virtual std::shared_ptr<LVMClassSessionLifecycleDelegate> lifecycleDelegate() const = 0;
  // Held weakly.
  virtual void setLifecycleDelegate(std::weak_ptr<LVMClassSessionLifecycleDelegate> delegate) = 0;
  virtual const FWFControlGroupIdentifierRef& courseIdentifier() const = 0;
  virtual const std::shared_ptr<MXKClassSessionController>& classSessionController() const = 0;
  virtual const std::shared_ptr<LVMClassSessionWhiteboard>& whiteboard() const = 0;
};

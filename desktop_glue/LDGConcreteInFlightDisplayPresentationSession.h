#pragma once
// Shows one view controller full screen on one display, in a borderless
// window that keeps to the display's screen and stays just below every
// other app window on that screen (level 5000 alone there). Ends when the
// window closes or `invalidate` is called; `invalidated` (observable by key,
// following "display.connected" and "window") is also true once the display
// disconnects, and the window then stays until the session is released.

#include "MentorixKit/core/observation/MXKCancelable.h"
#include "MentorixKit/core/primitives/MXKInFlightDisplayPresentationSession.h"
#include "MentorixKit/core/primitives/MXKViewController.h"
#include "desktop_glue/LDGConcreteDisplay.h"
#include "platform/deskframe/DFWindow.h"
#include "platform/foundation/PFNotification.h"

class LDGConcreteInFlightDisplayPresentationSession : public PFObject, public MXKInFlightDisplayPresentationSession {
 public:
  static std::shared_ptr<LDGConcreteInFlightDisplayPresentationSession> sessionWithDisplayViewController(
      std::shared_ptr<LDGConcreteDisplay> display, std::shared_ptr<MXKViewController> viewController);
  LDGConcreteInFlightDisplayPresentationSession(std::shared_ptr<LDGConcreteDisplay> display,
                                                std::shared_ptr<MXKViewController> viewController)
      : display_(std::move(display)), viewController_(std::move(viewController)) {}
  ~LDGConcreteInFlightDisplayPresentationSession() override;

  void invalidate() override;
  bool isInvalidated() override;

  const std::shared_ptr<LDGConcreteDisplay>& display() const { return display_; }
  const std::shared_ptr<MXKViewController>& viewController() const { return viewController_; }
  const DFWindowRef& window() const { return window_; }

  static DFWindowRef makeFullScreenWindowOnDisplayWithViewController(const std::shared_ptr<LDGConcreteDisplay>& display,
                                                                     const std::shared_ptr<MXKViewController>& content);
  void updateWindowLevel();

  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void beginDisplayingContent();
  void endDisplayingContent();
  void beginObservingNotifications();
  void endObservingNotifications();
  void screenParametersDidChange();
  void windowWillClose(const PFNotification& notification);
  void setWindow(DFWindowRef window);

  std::shared_ptr<LDGConcreteDisplay> display_;
  std::shared_ptr<MXKViewController> viewController_;
  DFWindowRef window_;
  std::shared_ptr<MXKCancelable> screenParametersChangePublisher_;
  std::shared_ptr<MXKCancelable> windowScreenChangePublisher_;
  std::shared_ptr<MXKCancelable> windowWillClosePublisher_;
  PFCancelableRef connectedObservation_;
};

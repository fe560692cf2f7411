/*
 * Puts a view controller in a window covering one display and keeps the window fitted to it until
 * the session ends. Notifications drive it: a screen change refits the frame, a window moving
 * between screens resets the level, and the closing of its own window ends the session. That
 * closing and an explicit invalidate go through the same final step. Whether the session is valid
 * is worked out from the window pointer and the display's connection, so changes to either are
 * announced.
 */
#include "desktop_glue/LDGConcreteInFlightDisplayPresentationSession.h"

#include <algorithm>

#include "MentorixKit/core/observation/MXKNotificationPublisher.h"
#include "MentorixKit/core/primitives/MXKSecondaryContentViewController.h"
#include "desktop_glue/LDGMentorixKitViewController.h"
#include "platform/deskframe/DFApplication.h"
#include "platform/foundation/PFRunLoop.h"

namespace {
// The toolkit's full-screen primary collection behaviour.
constexpr unsigned long kFullScreenPrimaryBehavior = 128;
// Starting value for the search in updateWindowLevel. With no other window on the screen the
// result is 5001 - 1 = 5000, and a window above 5001 does not raise it.
constexpr long kLevelAboveEveryAppWindow = 5001;
}  // namespace

// Observing needs a weak pointer to the session, so it cannot start in the constructor. It begins
// before the window exists, which is why the handlers check for a null window.
std::shared_ptr<LDGConcreteInFlightDisplayPresentationSession>
LDGConcreteInFlightDisplayPresentationSession::sessionWithDisplayViewController(
    std::shared_ptr<LDGConcreteDisplay> display, std::shared_ptr<MXKViewController> viewController) {
  auto session = std::make_shared<LDGConcreteInFlightDisplayPresentationSession>(std::move(display),
                                                                                  std::move(viewController));
  session->beginObservingNotifications();
  session->beginDisplayingContent();
  return session;
}

LDGConcreteInFlightDisplayPresentationSession::~LDGConcreteInFlightDisplayPresentationSession() {
  // Released: the window goes too, also one kept after the display went away.
  endObservingNotifications();
  // endObservingNotifications leaves this observation alone, so connection changes are still
  // announced after the window has gone, until the session is destroyed.
  connectedObservation_.reset();
  // The block owns the window and captures nothing of the session, which may be gone by the time
  // it runs.
  if (auto window = std::move(window_)) PFDispatchMain([window] { window->close(); });
}

// Also true before the first window is made.
bool LDGConcreteInFlightDisplayPresentationSession::isInvalidated() { return !display_->isConnected() || !window_; }

PFValue LDGConcreteInFlightDisplayPresentationSession::valueForKey(std::string_view key) const {
  if (key == "invalidated") return PFValue(const_cast<LDGConcreteInFlightDisplayPresentationSession*>(this)->isInvalidated());
  return PFValue();
}

// Ties "invalidated" to the window announced by setWindow. The connection belongs to another
// object and is forwarded by hand in beginObservingNotifications.
std::set<std::string> LDGConcreteInFlightDisplayPresentationSession::keyPathsForValuesAffectingKey(
    std::string_view key) const {
  if (key == "invalidated") return {"window"};
  return {};
}

// While the session lives, change the window only through here; a direct assignment would leave
// observers of "invalidated" unaware.
void LDGConcreteInFlightDisplayPresentationSession::setWindow(DFWindowRef window) {
  setValueAnnouncing("window", window_, std::move(window));
}

// Does nothing once the display has disconnected, even if a window is still held; the destructor
// closes that one.
void LDGConcreteInFlightDisplayPresentationSession::invalidate() {
  if (!isInvalidated()) endDisplayingContent();
}

// The window must be stored before its level is set, because updateWindowLevel works on the stored
// window and skips it in its search.
void LDGConcreteInFlightDisplayPresentationSession::beginDisplayingContent() {
  setWindow(makeFullScreenWindowOnDisplayWithViewController(display_, viewController_));
  updateWindowLevel();
}

DFWindowRef LDGConcreteInFlightDisplayPresentationSession::makeFullScreenWindowOnDisplayWithViewController(
    const std::shared_ptr<LDGConcreteDisplay>& display, const std::shared_ptr<MXKViewController>& content) {
  const DFScreenRef screen = display->screen();
  auto controller = NSViewControllerFromMXKViewController(content);
  auto window = std::make_shared<DFWindow>(PFRect{}, 0, 2, false, screen);
  // The shared pointers own the window; without this, closing it would release it once more.
  window->setReleasedWhenClosed(false);
  window->setContentViewController(controller);
  window->setCollectionBehavior(kFullScreenPrimaryBehavior);
  window->setFrameDisplay(display->frame(), true);
  // Only content with this interface hears of the screen size. The class card uses it to scale
  // itself and to choose its compact form, so the frame is set again afterwards.
  if (auto secondary = std::dynamic_pointer_cast<MXKSecondaryContentViewController>(controller)) {
    const PFRect screenFrame = screen ? screen->frame() : PFRect{};
    secondary->viewDidMoveToExternalDisplayWithSize(screenFrame.size);
    window->setFrameDisplay(screenFrame, true);
  }
  window->orderFront();
  return window;
}

// Goes one below the lowest other app window on the screen: with windows at levels 0 and 3 there,
// the lowest is 0 and this window gets -1.
void LDGConcreteInFlightDisplayPresentationSession::updateWindowLevel() {
  if (!window_) return;
  const DFScreenRef screen = display_->screen();
  long lowest = kLevelAboveEveryAppWindow;
  for (const auto& other : DFApplication::shared().windows()) {
    if (other == window_) continue;
    const DFScreenRef otherScreen = other->screen();
    // Two windows without a screen count as being on the same one; a window with a screen and one
    // without do not.
    const bool sameScreen = screen && otherScreen ? screen->isEqual(*otherScreen) : screen == otherScreen;
    if (sameScreen) lowest = std::min(lowest, other->level());
  }
  const long wanted = lowest - 1;
  if (window_->level() != wanted) window_->setLevel(wanted);
}

// The session holds the publishers and the observation, so their blocks hold it weakly; otherwise
// they could keep it from being released.
void LDGConcreteInFlightDisplayPresentationSession::beginObservingNotifications() {
  std::weak_ptr<LDGConcreteInFlightDisplayPresentationSession> weakSelf =
      sharedAs<LDGConcreteInFlightDisplayPresentationSession>();
  DFApplication::shared();  // screen-parameter changes follow the current display services
  screenParametersChangePublisher_ = MXKNotificationPublisher::publisherWithNotificationNameObjectHandler(
      kDFApplicationDidChangeScreenParametersNotification, nullptr, [weakSelf](const PFNotification&) {
        if (auto self = weakSelf.lock()) self->screenParametersDidChange();
      });
  // No sender is named, since any app window arriving on or leaving this screen can change the
  // lowest level there.
  windowScreenChangePublisher_ = MXKNotificationPublisher::publisherWithNotificationNameObjectHandler(
      kDFWindowDidChangeScreenNotification, nullptr, [weakSelf](const PFNotification&) {
        if (auto self = weakSelf.lock()) self->updateWindowLevel();
      });
  windowWillClosePublisher_ = MXKNotificationPublisher::publisherWithNotificationNameObjectHandler(
      kDFWindowWillCloseNotification, nullptr, [weakSelf](const PFNotification& notification) {
        if (auto self = weakSelf.lock()) self->windowWillClose(notification);
      });
  // The display's connection is part of `invalidated`.
  connectedObservation_ = display_->addObserver("connected", PFKeyValueObservingOptionPrior, [weakSelf](const PFKeyValueChange& change) {
    auto self = weakSelf.lock();
    if (!self) return;
    // The prior call comes before the display's flag changes and the second after it, so together
    // they form the will and did pair for "invalidated".
    if (change.isPrior) self->willChangeValueForKey("invalidated");
    else self->didChangeValueForKey("invalidated");
  });
}

// Can run twice, as it does when a session is ended and then destroyed: each publisher is checked
// before cancelling and cleared after.
void LDGConcreteInFlightDisplayPresentationSession::endObservingNotifications() {
  for (auto* publisher : {&screenParametersChangePublisher_, &windowScreenChangePublisher_, &windowWillClosePublisher_}) {
    if (*publisher) (*publisher)->cancel();
    publisher->reset();
  }
}

void LDGConcreteInFlightDisplayPresentationSession::screenParametersDidChange() {
  if (!window_) return;
  const DFScreenRef screen = display_->screen();
  const PFRect screenFrame = screen ? screen->frame() : PFRect{};
  // The notification also comes for changes that leave this screen's frame as it was; returning
  // here spares the content a needless refit and redraw.
  if (window_->frame() == screenFrame) return;
  window_->setFrameDisplay(screenFrame, false);
  // A mode change: the card, now at the window's new size, hears of the
  // screen's new size as it did of the first, before it is drawn there.
  if (auto secondary = std::dynamic_pointer_cast<MXKSecondaryContentViewController>(window_->contentViewController()))
    secondary->viewDidMoveToExternalDisplayWithSize(screenFrame.size);
  window_->display();
}

// Hears of every closing window. The null test matters because a sender that is not a window would
// otherwise equal an already cleared window_.
void LDGConcreteInFlightDisplayPresentationSession::windowWillClose(const PFNotification& notification) {
  auto window = std::dynamic_pointer_cast<DFWindow>(notification.object);
  if (window && window == window_) endDisplayingContent();
}

// The publishers are cancelled first, so the close queued below does not come back through
// windowWillClose.
void LDGConcreteInFlightDisplayPresentationSession::endDisplayingContent() {
  endObservingNotifications();
  // Closed on a later turn, after this call returns; `invalidated` is true at once.
  if (auto window = window_) PFDispatchMain([window] { window->close(); });
  // Announces the change at once; the queued block still owns the window until it has closed it.
  setWindow(nullptr);
}

/*
 * Connects one notification centre observation to a replaceable handler. The factory builds the
 * object and then starts observing; each notification reaches notificationDidFire(), which moves
 * to the main thread if needed, checks for cancellation and calls the current handler. The mutex
 * guards the object, handler and observation, while cancellation is an atomic flag that can be
 * read without it.
 */
#include "MentorixKit/core/observation/MXKNotificationPublisher.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"

std::shared_ptr<MXKNotificationPublisher> MXKNotificationPublisher::publisherWithNotificationNameObjectHandler(
    std::string notificationName, std::shared_ptr<PFObject> object, Handler handler) {
  auto publisher = std::make_shared<MXKNotificationPublisher>(std::move(notificationName), std::move(object),
                                                              std::move(handler));
  // Can't be done in the constructor: weak_from_this() yields an empty pointer until make_shared
  // has finished, and the callback would never reach the object.
  publisher->startObserving();
  return publisher;
}

MXKNotificationPublisher::MXKNotificationPublisher(std::string notificationName, std::shared_ptr<PFObject> object,
                                                   Handler handler)
    : notificationName_(std::move(notificationName)), object_(std::move(object)), handler_(std::move(handler)) {}

MXKNotificationPublisher::~MXKNotificationPublisher() { cancel(); }

std::shared_ptr<PFObject> MXKNotificationPublisher::object() const {
  std::lock_guard lock(mutex_);
  return object_;
}

MXKNotificationPublisher::Handler MXKNotificationPublisher::handler() const {
  std::lock_guard lock(mutex_);
  return handler_;
}

void MXKNotificationPublisher::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void MXKNotificationPublisher::startObserving() {
  std::weak_ptr<PFObject> weak = weak_from_this();
  PFCancelableRef observation = PFNotificationCenter::defaultCenter().addObserverForName(
      notificationName_, object(), nullptr, [weak](const PFNotification& notification) {
        if (auto self = weak.lock()) static_cast<MXKNotificationPublisher&>(*self).notificationDidFire(notification);
      });
  std::lock_guard lock(mutex_);
  observation_ = std::move(observation);
}

void MXKNotificationPublisher::notificationDidFire(const PFNotification& notification) {
  if (!PFIsMainThread()) {
    // The strong reference keeps the publisher alive until the main thread gets to the block. The
    // second call then passes the thread test and goes on to the cancellation check.
    auto self = sharedAs<MXKNotificationPublisher>();
    PFDispatchMain([self, notification] { self->notificationDidFire(notification); });
    return;
  }
  if (canceled_) return;
  // handler() returns a copy and releases the mutex before the call, so the handler may itself
  // call setHandler() or cancel() without deadlocking on the non-recursive mutex.
  if (Handler h = handler()) h(notification);
}

void MXKNotificationPublisher::cancel() {
  // The exchange lets exactly one caller do the teardown, for instance when an explicit cancel()
  // is followed by the destructor's.
  if (canceled_.exchange(true)) return;
  PFCancelableRef observation;
  std::shared_ptr<PFObject> object;
  Handler handler;
  {
    // Members are only moved out under the lock. Cancelling the observation and destroying the
    // object and handler happen after it is released, as those may run foreign code that calls
    // back into this publisher.
    std::lock_guard lock(mutex_);
    observation = std::move(observation_);
    object = std::move(object_);
    handler = std::move(handler_);
  }
  if (observation) observation->cancel();
}

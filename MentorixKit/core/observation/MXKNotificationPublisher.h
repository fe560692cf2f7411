#pragma once
// Observes the in-process notification centre and runs a handler on the main
// thread until cancelled or released. Notifications posted on other threads
// hop to the main thread; one that arrives there after `cancel` is dropped.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "MentorixKit/core/observation/MXKCancelable.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFNotification.h"
#include "platform/foundation/PFObject.h"

class MXKNotificationPublisher : public PFObject, public MXKCancelable {
 public:
  using Handler = std::function<void(const PFNotification& notification)>;

  // Starts observing at once. `object` empty: any sender.
  static std::shared_ptr<MXKNotificationPublisher> publisherWithNotificationNameObjectHandler(
      std::string notificationName, std::shared_ptr<PFObject> object, Handler handler);
  // Never observes by itself.
  MXKNotificationPublisher(std::string notificationName, std::shared_ptr<PFObject> object, Handler handler);
  ~MXKNotificationPublisher() override;

  const std::string& notificationName() const { return notificationName_; }
  std::shared_ptr<PFObject> object() const;
  Handler handler() const;
  void setHandler(Handler handler);
  bool isCanceled() const { return canceled_; }

  void notificationDidFire(const PFNotification& notification);
  void cancel() override;

 private:
  void startObserving();

  std::string notificationName_;
  mutable std::mutex mutex_;
  std::shared_ptr<PFObject> object_;
  Handler handler_;
  PFCancelableRef observation_;
  std::atomic<bool> canceled_{false};
};

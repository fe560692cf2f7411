#pragma once
// A subscription to a system-wide notify name, optionally reading the name's
// 64-bit state, delivered on the main thread. Not registered until `resume`;
// releasing it cancels it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "MentorixKit/core/observation/MXKResumable.h"
#include "MentorixKit/core/observation/MXKCancelable.h"
#include "platform/foundation/PFObject.h"

class MXKKernixNotificationSubscription : public PFObject, public MXKResumable, public MXKCancelable {
 public:
  using StateHandler = std::function<void(std::uint64_t state)>;

  // The handler is not given the state.
  static std::shared_ptr<MXKKernixNotificationSubscription> subscriptionForNotificationNameWithHandler(
      std::string name, std::function<void()> handler);
  static std::shared_ptr<MXKKernixNotificationSubscription> subscriptionForNotificationNameWithStateHandler(
      std::string name, StateHandler handler);

  MXKKernixNotificationSubscription(std::string notificationName, bool includesState, StateHandler handler);
  ~MXKKernixNotificationSubscription() override;

  const std::string& notificationName() const { return notificationName_; }
  bool includesState() const { return includesState_; }
  bool isResumed() const { return token_ != -1; }

  // Main thread only. Resuming a cancelled subscription is fatal; a failed
  // registration is logged and a later resume tries again.
  void resume() override;
  void cancel() override;
  // The name's state, or 0 when it cannot be read.
  std::uint64_t state() const;

 private:
  void invokeHandler();

  std::string notificationName_;
  bool includesState_;
  StateHandler handler_;
  bool canceled_ = false;
  int token_ = -1;
};

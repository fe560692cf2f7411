#pragma once
// Posts a system-wide notify name, optionally after attaching a 64-bit state
// to it. Safe from any thread.

#include <cstdint>
#include <string>

#include "platform/foundation/PFObject.h"

class MXKKernixNotificationBroadcaster : public PFObject {
 public:
  explicit MXKKernixNotificationBroadcaster(std::string notificationName);

  const std::string& notificationName() const { return notificationName_; }

  void broadcast();
  // Posts, then, when the post succeeded, blocks the caller for 0.1 s so the
  // receivers get a chance to run.
  void broadcastAndWaitForDispatch();
  // Sets the name's state; posts nothing.
  void setState(std::uint64_t state);

 protected:
  // Whether the post succeeded; failures are logged.
  bool post();
  virtual void waitForDispatch();

 private:
  std::string notificationName_;
};

#pragma once
// What a task client tells its owner, always on the main thread.

#include <memory>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

class KXTTaskClient;

class KXTTaskClientDelegate {
 public:
  virtual ~KXTTaskClientDelegate() = default;
  // The server accepted the connection.
  virtual void clientDidConnect(const std::shared_ptr<KXTTaskClient>&) {}
  // disconnect() has taken effect.
  virtual void clientDidDisconnect(const std::shared_ptr<KXTTaskClient>&) {}
  // invalidate() has taken effect; the client is done.
  virtual void clientDidInvalidate(const std::shared_ptr<KXTTaskClient>&) {}
  // The connection failed or was lost (the client keeps its transport until
  // told to disconnect or to connect again), or one message could not be read.
  virtual void clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>&, const PFErrorRef&) {}
  virtual void clientDidReceiveNotificationWithNameUserInfo(const std::shared_ptr<KXTTaskClient>&, const std::string&,
                                                            const PFValue::Dictionary&) {}
};

#pragma once
// How a relay message is sent: fire and forget (done once the relay service
// took it) or, by default, waiting for the peer's reply.

#include "platform/foundation/PFObject.h"

class LSKRelayonMessageOptions : public PFObject {
 public:
  LSKRelayonMessageOptions() = default;
  bool fireAndForget() const { return fireAndForget_; }
  void setFireAndForget(bool fireAndForget) { fireAndForget_ = fireAndForget; }

 private:
  bool fireAndForget_ = false;
};

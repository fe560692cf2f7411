#pragma once
// A byte stream that must be secured before it carries bytes: the TLS
// session of a KXTRemoteTransport. For the .cpp files of this layer only.

#include <functional>

#include "platform/foundation/PFError.h"
#include "platform/kestrix/KXTByteStream.h"
#include "platform/kestrix/KXTPeerTrust.h"

namespace kxt_detail {

class SecuringStream : public KXTByteStream {
 public:
  // Exactly one of the two: the reason the handshake failed (KXT 504, or 505
  // for a refused certificate), or the peer's trust (chained to a trusted
  // certificate or not). Not called after close().
  using HandshakeHandler = std::function<void(PFErrorRef error, KXTPeerTrustRef trust)>;
  // Once, before any read or write.
  virtual void asyncHandshake(HandshakeHandler handler) = 0;
};

}  // namespace kxt_detail

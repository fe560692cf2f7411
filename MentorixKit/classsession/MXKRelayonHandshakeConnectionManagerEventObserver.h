#pragma once
// What the relay handshake connection manager tells about the connections
// that invited devices open: one begins asking its user, and the user's
// answer (0 no decision, 1 declined, 2 accepted, anything else unexpected).
// Observers read the metadata's destinationVorelID and connectionIdentifier.
// Main thread.

#include <cstdint>
#include <memory>

#include "platform/kestrix/KXTRelayonServiceConnectionMetadata.h"

class MXKRelayonHandshakeConnectionManager;

class MXKRelayonHandshakeConnectionManagerEventObserver {
 public:
  virtual ~MXKRelayonHandshakeConnectionManagerEventObserver() = default;
  virtual void handshakeConnectionManagerBeganInvitingConnection(MXKRelayonHandshakeConnectionManager* manager,
                                                                 const KXTRelayonServiceConnectionMetadataRef& connection) = 0;
  virtual void handshakeConnectionManagerReceivedResponseForConnection(
      MXKRelayonHandshakeConnectionManager* manager, std::int64_t response,
      const KXTRelayonServiceConnectionMetadataRef& connection) = 0;
};

// Where observers register (the handshake manager; a test's stand-in).
// Observers are held weakly.
class MXKRelayonHandshakeEventSource {
 public:
  virtual ~MXKRelayonHandshakeEventSource() = default;
  virtual void addEventObserver(const std::shared_ptr<MXKRelayonHandshakeConnectionManagerEventObserver>& observer) = 0;
  virtual void removeEventObserver(const MXKRelayonHandshakeConnectionManagerEventObserver* observer) = 0;
};

#pragma once
// Listens for TCP connections (IPv4, IPv6 or both with "::") and hands each
// one on with the given socket options applied: as a raw KXTRemoteConnection,
// which the owner secures or frames itself, or as a plain-TCP
// KXTRemoteTransport. Accepting follows the shared accept loop: it pauses at
// the connection limit and backs off when descriptors run out.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteConnectionSocketOptions.h"
#include "platform/kestrix/KXTRemoteTransport.h"

class KXTTCPListener : public PFObject {
 public:
  using AcceptHandler = std::function<void(std::shared_ptr<KXTRemoteTransport> transport)>;
  using ConnectionHandler = std::function<void(std::shared_ptr<KXTRemoteConnection> connection)>;

  // Listens on a numeric address ("127.0.0.1", "::") and port (0 picks one);
  // each accepted connection becomes a plain-TCP transport.
  static std::shared_ptr<KXTTCPListener> listenOnAddressPort(const std::string& address, unsigned short port,
                                                             std::shared_ptr<KXTRemoteConnectionSocketOptions> options,
                                                             AcceptHandler handler, PFErrorRef* error);
  // The same, handing on raw connections.
  static std::shared_ptr<KXTTCPListener> listenForConnectionsOnAddressPort(
      const std::string& address, unsigned short port, std::shared_ptr<KXTRemoteConnectionSocketOptions> options,
      ConnectionHandler handler, PFErrorRef* error);
  ~KXTTCPListener() override;

  unsigned short port() const;
  void invalidate();

  struct Impl;
  KXTTCPListener();

 private:
  void acceptNext();
  ConnectionHandler handler_;
  std::shared_ptr<KXTRemoteConnectionSocketOptions> options_;
  std::unique_ptr<Impl> impl_;
};

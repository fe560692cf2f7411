#pragma once
// Listens for TCP connections and turns each one into a KXTRemoteTransport
// with the given socket options applied. Plain TCP: the stream seam
// (KXTByteStream) is where a TLS session goes. Accepting follows the shared
// accept loop: it pauses at the connection limit and backs off when
// descriptors run out.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTRemoteConnectionSocketOptions.h"
#include "platform/kestrix/KXTRemoteTransport.h"

class KXTTCPListener : public PFObject {
 public:
  using AcceptHandler = std::function<void(std::shared_ptr<KXTRemoteTransport> transport)>;

  // Listens on a numeric address ("127.0.0.1", "::") and port (0 picks one).
  static std::shared_ptr<KXTTCPListener> listenOnAddressPort(const std::string& address, unsigned short port,
                                                             std::shared_ptr<KXTRemoteConnectionSocketOptions> options,
                                                             AcceptHandler handler, PFErrorRef* error);
  ~KXTTCPListener() override;

  unsigned short port() const;
  void invalidate();

  struct Impl;
  KXTTCPListener();

 private:
  void acceptNext();
  AcceptHandler handler_;
  std::shared_ptr<KXTRemoteConnectionSocketOptions> options_;
  std::unique_ptr<Impl> impl_;
};

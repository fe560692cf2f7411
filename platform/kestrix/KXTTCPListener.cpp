/*
 * Opens, binds and listens on an Asio TCP acceptor, then wraps each accepted socket in a
 * connection and passes it to the one stored handler. The transport variant only adapts its
 * handler and goes through the connection variant, so both share one set-up. Handler and options
 * are stored before accepting starts, because the accept callback reads them. Invalidating, which
 * the destructor also does, stops the loop before closing the acceptor.
 */
#include "platform/kestrix/KXTTCPListener.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTRemoteConnectionAsio.h"
#include "platform/kestrix/detail/KXTAcceptLoop.h"
#include "platform/kestrix/detail/KXTAsioStream.h"

using kxt_detail::transportLogger;

struct KXTTCPListener::Impl {
  asio::ip::tcp::acceptor acceptor{PFRunLoopIOContext()};
  std::shared_ptr<kxt_detail::AcceptLoop<asio::ip::tcp>> loop;
  bool invalidated = false;
};

KXTTCPListener::KXTTCPListener() : impl_(std::make_unique<Impl>()) {}
KXTTCPListener::~KXTTCPListener() { invalidate(); }

std::shared_ptr<KXTTCPListener> KXTTCPListener::listenOnAddressPort(
    const std::string& address, unsigned short port, std::shared_ptr<KXTRemoteConnectionSocketOptions> options,
    AcceptHandler handler, PFErrorRef* error) {
  PF_PARAMETER_ASSERT(handler != nullptr);
  return listenForConnectionsOnAddressPort(
      address, port, std::move(options),
      [handler = std::move(handler)](std::shared_ptr<KXTRemoteConnection> connection) {
        handler(KXTRemoteTransport::transportWithConnection(connection));
      },
      error);
}

std::shared_ptr<KXTTCPListener> KXTTCPListener::listenForConnectionsOnAddressPort(
    const std::string& address, unsigned short port, std::shared_ptr<KXTRemoteConnectionSocketOptions> options,
    ConnectionHandler handler, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(handler != nullptr);
  asio::error_code ec;
  const auto ip = asio::ip::make_address(address, ec);
  // A host name such as "localhost" does not parse and fails here with EINVAL; no name is looked
  // up.
  if (ec) return PFSetError(error, PFError::posixError(EINVAL, {{PFLocalizedDescriptionKey, "Not a numeric address: " + address}})), nullptr;
  auto listener = std::make_shared<KXTTCPListener>();
  listener->handler_ = std::move(handler);
  listener->options_ = std::move(options);
  auto& acceptor = listener->impl_->acceptor;
  const asio::ip::tcp::endpoint endpoint(ip, port);
  acceptor.open(endpoint.protocol(), ec);
  // Each step runs only while ec is clear, so the first failure is the one reported.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    // Makes the destructor's invalidate() return at once; the acceptor goes with impl_.
    listener->impl_->invalidated = true;
    return PFSetError(error, kxt_detail::errorFromAsio(ec)), nullptr;
  }
  listener->acceptNext();
  return listener;
}

unsigned short KXTTCPListener::port() const {
  asio::error_code ec;
  auto endpoint = impl_->acceptor.local_endpoint(ec);
  // Asked of the socket, so a listener made with port 0 gives the port the system picked; 0 means
  // no local endpoint, as after invalidate().
  return ec ? 0 : endpoint.port();
}

void KXTTCPListener::acceptNext() {
  std::weak_ptr<KXTTCPListener> weak = weakAs<KXTTCPListener>();
  impl_->loop = std::make_shared<kxt_detail::AcceptLoop<asio::ip::tcp>>(
      impl_->acceptor, PFFormat("TCP port %u", port()), [weak](asio::ip::tcp::socket socket) {
        auto self = weak.lock();
        // The lock also keeps the listener alive until the handler returns, even if the handler
        // drops the owner's reference.
        if (!self) return;
        // A peer that went away before its turn gives no connection.
        auto connection = kxt_remoteConnectionWithSocket(std::move(socket), nullptr);
        if (!connection) return;
        // A failure here is only logged: the connection is still handed on.
        if (self->options_ && !connection->setSocketOptions(self->options_))
          transportLogger().error("Could not apply socket options %{public}@", self->options_);
        self->handler_(connection);
      });
  impl_->loop->acceptNext();
}

void KXTTCPListener::invalidate() {
  if (!impl_ || impl_->invalidated) return;
  impl_->invalidated = true;
  if (impl_->loop) impl_->loop->stop();
  asio::error_code ignored;
  impl_->acceptor.close(ignored);
}

#include "platform/kestrix/KXTTCPListener.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/detail/KXTAsioStream.h"

namespace {
const PFLogger& logger() {
  static const PFLogger log("com.lessonary.kestrix", "Transport");
  return log;
}
}  // namespace

struct KXTTCPListener::Impl {
  asio::ip::tcp::acceptor acceptor{PFRunLoopIOContext()};
  bool invalidated = false;
};

KXTTCPListener::KXTTCPListener() : impl_(std::make_unique<Impl>()) {}
KXTTCPListener::~KXTTCPListener() { invalidate(); }

std::shared_ptr<KXTTCPListener> KXTTCPListener::listenOnAddressPort(
    const std::string& address, unsigned short port, std::shared_ptr<KXTRemoteConnectionSocketOptions> options,
    AcceptHandler handler, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(handler != nullptr);
  asio::error_code ec;
  const auto ip = asio::ip::make_address(address, ec);
  if (ec) return PFSetError(error, PFError::posixError(EINVAL, {{PFLocalizedDescriptionKey, "Not a numeric address: " + address}})), nullptr;
  auto listener = std::make_shared<KXTTCPListener>();
  listener->handler_ = std::move(handler);
  listener->options_ = std::move(options);
  auto& acceptor = listener->impl_->acceptor;
  const asio::ip::tcp::endpoint endpoint(ip, port);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    listener->impl_->invalidated = true;
    return PFSetError(error, kxt_detail::errorFromAsio(ec)), nullptr;
  }
  listener->acceptNext();
  return listener;
}

unsigned short KXTTCPListener::port() const {
  asio::error_code ec;
  auto endpoint = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void KXTTCPListener::acceptNext() {
  std::weak_ptr<KXTTCPListener> weak = std::static_pointer_cast<KXTTCPListener>(shared_from_this());
  impl_->acceptor.async_accept([weak](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    auto self = weak.lock();
    if (!self || self->impl_->invalidated) return;
    if (ec) {
      if (ec == asio::error::operation_aborted) return;
      logger().error("Accepting a TCP connection failed: %{public}@", ec.message());
      self->acceptNext();
      return;
    }
    asio::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    if (self->options_ && !self->options_->applyToSocket(socket.native_handle()))
      logger().error("Could not apply socket options %{public}@", self->options_);
    const auto remote = socket.remote_endpoint(ignored);
    const std::string address = remote.address().to_string();
    auto transport = std::make_shared<KXTRemoteTransport>(std::make_unique<kxt_detail::TCPStream>(std::move(socket)),
                                                          PFFormat("%@:%u", address, remote.port()));
    transport->setIPAddress(address);
    self->handler_(transport);
    if (!self->impl_->invalidated) self->acceptNext();
  });
}

void KXTTCPListener::invalidate() {
  if (!impl_ || impl_->invalidated) return;
  impl_->invalidated = true;
  asio::error_code ignored;
  impl_->acceptor.close(ignored);
}

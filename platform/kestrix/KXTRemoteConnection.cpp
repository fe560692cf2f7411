/*
 * Makes TCP connections on the run loop's asio context and holds them until they are closed or
 * their socket is handed on. An asio socket, a raw descriptor and a dial by host and port all meet
 * in Impl::adopt, which counts the connection and records the peer's address. takePlainByteStream
 * is the way out, after which this object reports itself closed. The count goes up once in adopt
 * and down once in releaseCount, whichever of take, close or destruction comes first.
 */
#include "platform/kestrix/KXTRemoteConnection.h"

#include <sys/socket.h>

#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/kestrix/KXTRemoteConnectionAsio.h"
#include "platform/kestrix/detail/KXTAsioStream.h"
#include "platform/kestrix/detail/KXTConnectionCount.h"
#include "platform/kestrix/detail/KXTRemoteConnectionImpl.h"

KXTRemoteConnection::Impl::Impl() : socket(PFRunLoopIOContext()) {}

KXTRemoteConnection::Impl::~Impl() {
  asio::error_code ignored;
  if (socket.is_open()) socket.close(ignored);
  releaseCount();
}

// Reached from takeSocket, close and the destructor; the flag lets only the first of them lower
// the count, and a connection never counted lowers nothing.
void KXTRemoteConnection::Impl::releaseCount() {
  if (!counted) return;
  counted = false;
  kxt_detail::connectionDidEnd();
}

KXTRemoteConnection::KXTRemoteConnection() : impl_(std::make_unique<Impl>()) {}

KXTRemoteConnection::~KXTRemoteConnection() { close(); }

// taken is never reset: from here isOpen answers false and close does nothing, so the socket is
// left to its new owner.
asio::ip::tcp::socket KXTRemoteConnection::Impl::takeSocket() {
  taken = true;
  releaseCount();
  return std::move(socket);
}

std::shared_ptr<KXTRemoteConnection> KXTRemoteConnection::Impl::adopt(
    asio::ip::tcp::socket socket, std::shared_ptr<KXTRemoteConnectionSocketOptions> options, PFErrorRef* error) {
  asio::error_code ec;
  // Fails when the peer has already gone. It is asked before anything is counted, so this exit
  // only has the socket to close.
  const auto remote = socket.remote_endpoint(ec);
  if (ec) {
    asio::error_code ignored;
    socket.close(ignored);
    return PFSetError(error, kxt_detail::errorFromAsio(ec)), nullptr;
  }
  auto connection = std::make_shared<KXTRemoteConnection>();
  auto& impl = *connection->impl_;
  impl.socket = std::move(socket);
  impl.counted = true;
  kxt_detail::connectionDidOpen();
  // Requests and answers are small: they go out at once, not after Nagle's wait.
  asio::error_code ignored;
  impl.socket.set_option(asio::ip::tcp::no_delay(true), ignored);
  auto address = remote.address();
  // An IPv4 peer of a dual-stack listener shows as ::ffff:a.b.c.d.
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  connection->IPAddress_ = address.to_string();
  connection->isIPv6_ = address.is_v6();
  connection->port_ = remote.port();
  // Must follow the move of the socket into impl, since the options are applied to its open
  // handle.
  if (options) connection->setSocketOptions(std::move(options));
  return connection;
}

std::shared_ptr<KXTRemoteConnection> kxt_remoteConnectionWithSocket(
    asio::ip::tcp::socket socket, std::shared_ptr<KXTRemoteConnectionSocketOptions> options, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  // An asio socket stays with the context it was made on. One from elsewhere gives up its
  // descriptor to a new socket on the run loop's context, so that its handlers run there.
  if (socket.get_executor() != PFRunLoopIOContext().get_executor()) {
    asio::error_code ec;
    // Read before the release, which leaves the old socket without a descriptor to ask.
    const auto protocol = socket.local_endpoint(ec).protocol();
    if (ec) return PFSetError(error, kxt_detail::errorFromAsio(ec)), nullptr;
    // Until assign succeeds no socket object owns the descriptor, hence the explicit close when
    // assign fails.
    const int fd = socket.release(ec);
    if (ec) return PFSetError(error, kxt_detail::errorFromAsio(ec)), nullptr;
    asio::ip::tcp::socket moved(PFRunLoopIOContext());
    moved.assign(protocol, fd, ec);
    if (ec) {
      ::close(fd);
      return PFSetError(error, kxt_detail::errorFromAsio(ec)), nullptr;
    }
    return KXTRemoteConnection::Impl::adopt(std::move(moved), std::move(options), error);
  }
  return KXTRemoteConnection::Impl::adopt(std::move(socket), std::move(options), error);
}

// Takes fd over from the call on: each failure closes it, so the caller must not close it again.
std::shared_ptr<KXTRemoteConnection> KXTRemoteConnection::connectionWithConnectedSocket(
    int fd, std::shared_ptr<KXTRemoteConnectionSocketOptions> options, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  int type = 0;
  socklen_t typeLength = sizeof type;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
      ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0) {
    // Saved first, because close may overwrite errno.
    const int code = errno;
    ::close(fd);
    return PFSetError(error, PFError::posixError(code)), nullptr;
  }
  if ((local.ss_family != AF_INET && local.ss_family != AF_INET6) || type != SOCK_STREAM) {
    ::close(fd);
    return PFSetError(error, PFError::posixError(ENOTSOCK, {{PFLocalizedDescriptionKey, "Not a TCP socket."}})), nullptr;
  }
  asio::ip::tcp::socket socket(PFRunLoopIOContext());
  asio::error_code ec;
  socket.assign(local.ss_family == AF_INET6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), fd, ec);
  if (ec) {
    ::close(fd);
    return PFSetError(error, kxt_detail::errorFromAsio(ec)), nullptr;
  }
  return Impl::adopt(std::move(socket), std::move(options), error);
}

void KXTRemoteConnection::connectToHostPort(const std::string& host, unsigned short port,
                                            std::shared_ptr<KXTRemoteConnectionSocketOptions> options,
                                            ConnectCompletion completion) {
  PF_PARAMETER_ASSERT(completion != nullptr);
  auto done = std::make_shared<ConnectCompletion>(std::move(completion));
  // Takes either one literal address or the resolver's results; async_connect tries them in order
  // until one connects, so a name whose first address refuses can still succeed. The handler holds
  // the socket to keep it alive while the connect is pending.
  auto connect = [options, done](const auto& endpoints) {
    auto socket = std::make_shared<asio::ip::tcp::socket>(PFRunLoopIOContext());
    asio::async_connect(*socket, endpoints,
                        [socket, options, done](const asio::error_code& ec, const asio::ip::tcp::endpoint&) {
                          if (ec) return (*done)(nullptr, kxt_detail::errorFromAsio(ec));
                          PFErrorRef error;
                          auto connection = Impl::adopt(std::move(*socket), options, &error);
                          (*done)(connection, connection ? nullptr : error);
                        });
  };
  // An address needs no lookup: the connect starts on the loop at once, with
  // no resolver thread in between (a class's devices dial addresses).
  asio::error_code notAnAddress;
  const auto address = asio::ip::make_address(host, notAnAddress);
  if (!notAnAddress) return connect(std::vector<asio::ip::tcp::endpoint>{{address, port}});
  // The handler holds the resolver, since destroying it would cancel the lookup.
  auto resolver = std::make_shared<asio::ip::tcp::resolver>(PFRunLoopIOContext());
  resolver->async_resolve(host, std::to_string(port),
                          [resolver, done, connect](const asio::error_code& ec,
                                                    asio::ip::tcp::resolver::results_type results) {
                            if (ec) return (*done)(nullptr, kxt_detail::errorFromAsio(ec));
                            connect(results);
                          });
}

std::string KXTRemoteConnection::name() const {
  return isIPv6_ ? PFFormat("[%@]:%u", IPAddress_, port_) : PFFormat("%@:%u", IPAddress_, port_);
}

// The options are kept even on a closed connection, but the answer is then false, as nothing was
// applied. On an open one, null options answer true and leave the socket as it is.
bool KXTRemoteConnection::setSocketOptions(std::shared_ptr<KXTRemoteConnectionSocketOptions> options) {
  options_ = std::move(options);
  if (!isOpen()) return false;
  return !options_ || options_->applyToSocket(impl_->socket.native_handle());
}

bool KXTRemoteConnection::isOpen() const { return !impl_->taken && impl_->socket.is_open(); }

// A second call finds the socket closed and the count released, and changes nothing.
void KXTRemoteConnection::close() {
  if (!impl_ || impl_->taken) return;
  asio::error_code ignored;
  if (impl_->socket.is_open()) {
    impl_->socket.shutdown(asio::socket_base::shutdown_both, ignored);
    impl_->socket.close(ignored);
  }
  impl_->releaseCount();
}

std::unique_ptr<KXTByteStream> KXTRemoteConnection::takePlainByteStream() {
  if (!isOpen()) return nullptr;
  return std::make_unique<kxt_detail::TCPStream>(impl_->takeSocket());
}

// Only records the role and certificates; no handshake starts here. The client call writes the
// same fields, so the later of the two wins, and it accepts a null identity where this one
// asserts.
void KXTRemoteConnection::secureUsingServerIdentityTrustedCertificates(
    KXTTLSIdentityRef identity, std::vector<KXTTLSCertificateRef> trustedCertificates) {
  PF_PARAMETER_ASSERT(identity != nullptr);
  securityRole_ = SecurityRole::Server;
  securityIdentity_ = std::move(identity);
  trustedCertificates_ = std::move(trustedCertificates);
}

void KXTRemoteConnection::secureUsingClientIdentityAnchorCertificates(
    KXTTLSIdentityRef identity, std::vector<KXTTLSCertificateRef> anchorCertificates) {
  securityRole_ = SecurityRole::Client;
  securityIdentity_ = std::move(identity);
  trustedCertificates_ = std::move(anchorCertificates);
}

std::string KXTRemoteConnection::description() const {
  const char* role = securityRole_ == SecurityRole::Server ? " TLS server"
                     : securityRole_ == SecurityRole::Client ? " TLS client"
                                                             : "";
  return PFFormat("<%@: %p %@%@%@>", className(), static_cast<const void*>(this), name(), role,
                  isOpen() ? "" : " (closed)");
}

// Outgoing connections of KXTRemoteTransport.
#include <sys/socket.h>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/detail/KXTAcceptLoop.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/detail/KXTAsioStream.h"
#include "platform/kestrix/detail/KXTRemoteConnectionImpl.h"
#include "platform/kestrix/detail/KXTTLSStream.h"

// The handler holds the shared socket, so the socket outlives this call until the connect
// finishes. The completion then gets either a null transport with a POSIX error carrying the path,
// or a transport with a null error.
void KXTRemoteTransport::connectToUnixSocketAtPath(const std::string& path, ConnectCompletion completion) {
  PF_PARAMETER_ASSERT(completion != nullptr);
  auto socket = std::make_shared<asio::local::stream_protocol::socket>(PFRunLoopIOContext());
  socket->async_connect(asio::local::stream_protocol::endpoint(path),
                        [socket, path, completion = std::move(completion)](const asio::error_code& ec) {
                          if (ec) return completion(nullptr, PFError::posixError(ec.value(), {{PFFilePathErrorKey, path}}));
                          // Who listens, from the connected socket itself: a path
                          // can be swapped between a check and the connect.
                          struct ucred cred {};
                          socklen_t length = sizeof cred;
                          // The lookup's result is kept because cred starts zeroed and uid 0 is
                          // root: storing it after a failed lookup would name the wrong user. A
                          // failure does not fail the connect, it leaves peerUserID() empty.
                          const bool known =
                              ::getsockopt(socket->native_handle(), SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0;
                          // Moving the socket out empties the shared one, so the credentials have
                          // to be read before this.
                          auto transport = std::make_shared<KXTRemoteTransport>(
                              std::make_unique<kxt_detail::UnixStream>(std::move(*socket)), path);
                          if (known) transport->setPeerUserID(cred.uid);
                          completion(transport, nullptr);
                        });
}

// Does not return null: a connection that cannot be secured still yields a transport, one without
// a stream.
std::shared_ptr<KXTRemoteTransport> KXTRemoteTransport::transportWithConnection(
    const std::shared_ptr<KXTRemoteConnection>& connection) {
  PF_PARAMETER_ASSERT(connection != nullptr);
  std::shared_ptr<KXTRemoteTransport> transport;
  if (connection->securityRole() == KXTRemoteConnection::SecurityRole::None) {
    transport = std::make_shared<KXTRemoteTransport>(connection->takePlainByteStream(), connection->name());
  } else if (!connection->isOpen()) {
    // The null pointer is typed so that the securing constructor is chosen; a bare nullptr would
    // fit both constructors.
    transport = std::make_shared<KXTRemoteTransport>(std::unique_ptr<kxt_detail::SecuringStream>(), connection->name());
  } else {
    PFErrorRef error;
    auto stream = kxt_detail::makeTLSStream(KXTRemoteConnection::Impl::takeSocketOf(*connection), *connection, &error);
    transport = std::make_shared<KXTRemoteTransport>(std::move(stream), connection->name());
    // No stream means the TLS setup failed. The reason is kept in pendingEnd_, to be reported once
    // the transport is resumed or opened.
    if (!transport->stream_) {
      kxt_detail::transportLogger().error("Could not secure %{public}@: %{public}@", connection->name(),
                                          error ? error->localizedDescription() : std::string());
      transport->pendingEnd_ = error;
    }
  }
  transport->setIPAddress(connection->IPAddress());
  return transport;
}

void KXTRemoteTransport::connectToHostPort(const std::string& host, unsigned short port,
                                           std::shared_ptr<KXTRemoteConnectionSocketOptions> options,
                                           ConnectCompletion completion) {
  PF_PARAMETER_ASSERT(completion != nullptr);
  KXTRemoteConnection::connectToHostPort(
      host, port, std::move(options),
      [completion = std::move(completion)](std::shared_ptr<KXTRemoteConnection> connection, PFErrorRef error) {
        // Only a failed connect arrives as an error here. A TLS setup failure still completes with
        // a transport and a null error, and shows later through the transport itself.
        if (!connection) return completion(nullptr, error);
        completion(transportWithConnection(connection), nullptr);
      });
}

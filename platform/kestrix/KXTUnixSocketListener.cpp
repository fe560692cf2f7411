/*
 * Opens or adopts a listening Unix-domain socket and turns each accepted peer into a transport for
 * the handler. Both factories set the handler, the allowed user and the acceptor before acceptNext
 * starts the shared loop, which passes each socket to didAccept for the credential check. The
 * destructor also calls invalidate, which takes effect once.
 */
#include "platform/kestrix/KXTUnixSocketListener.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/detail/KXTAcceptLoop.h"
#include "platform/kestrix/detail/KXTConnectionCount.h"
#include "platform/kestrix/detail/KXTAsioStream.h"

using kxt_detail::transportLogger;

struct KXTUnixSocketListener::Impl {
  asio::local::stream_protocol::acceptor acceptor{PFRunLoopIOContext()};
  std::shared_ptr<kxt_detail::AcceptLoop<asio::local::stream_protocol>> loop;
  bool invalidated = false;
};

KXTUnixSocketListener::KXTUnixSocketListener(std::string path) : path_(std::move(path)), impl_(std::make_unique<Impl>()) {}

KXTUnixSocketListener::~KXTUnixSocketListener() { invalidate(); }

std::shared_ptr<KXTUnixSocketListener> KXTUnixSocketListener::listenAtPath(const std::string& path, AcceptHandler handler,
                                                                           PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(handler != nullptr);
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a socket counts as another kind of file and
  // fails with EEXIST. A leftover socket must go first, or bind would fail with EADDRINUSE.
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      return PFSetError(error, PFError::posixError(EEXIST, {{PFFilePathErrorKey, path}})), nullptr;
    }
    ::unlink(path.c_str());
  }
  auto listener = std::make_shared<KXTUnixSocketListener>(path);
  listener->handler_ = std::move(handler);
  listener->allowedUserID_ = ::getuid();
  asio::error_code ec;
  auto& acceptor = listener->impl_->acceptor;
  acceptor.open(asio::local::stream_protocol(), ec);
  if (!ec) acceptor.bind(asio::local::stream_protocol::endpoint(path), ec);
  // The mode is set between bind and listen: connects are refused until listen, so no peer gets in
  // under the mode bind left.
  if (!ec && ::chmod(path.c_str(), 0600) != 0) ec = asio::error_code(errno, asio::system_category());
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    // Makes the destructor's invalidate return early, so a failed bind does not unlink a path that
    // may belong to another socket.
    listener->impl_->invalidated = true;
    asio::error_code ignored;
    acceptor.close(ignored);
    return PFSetError(error, PFError::posixError(ec.value(), {{PFFilePathErrorKey, path}})), nullptr;
  }
  listener->acceptNext();
  return listener;
}

std::shared_ptr<KXTUnixSocketListener> KXTUnixSocketListener::listenOnDescriptor(int descriptor, const std::string& path,
                                                                                 AcceptHandler handler,
                                                                                 PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(handler != nullptr && descriptor >= 0);
  auto listener = std::make_shared<KXTUnixSocketListener>(path);
  listener->handler_ = std::move(handler);
  listener->allowedUserID_ = ::getuid();
  listener->removesSocketFile_ = false;
  asio::error_code ec;
  listener->impl_->acceptor.assign(asio::local::stream_protocol(), descriptor, ec);
  // On failure the acceptor has not taken the descriptor, so it is closed here; after success the
  // acceptor closes it.
  if (ec) {
    listener->impl_->invalidated = true;
    ::close(descriptor);
    return PFSetError(error, PFError::posixError(ec.value(), {{PFFilePathErrorKey, path}})), nullptr;
  }
  listener->acceptNext();
  return listener;
}

template <class Socket>
void KXTUnixSocketListener::didAccept(Socket socket) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  const bool known = ::getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
  // Unreadable credentials are refused even when any user is allowed: cred would still be zeroed,
  // which reads as uid 0.
  if (!known || (allowedUserID_ && cred.uid != *allowedUserID_)) {
    transportLogger().error("Refusing a connection on %{public}@ from user %ld", path_,
                            known ? static_cast<long>(cred.uid) : -1L);
    asio::error_code ignored;
    socket.close(ignored);
    return;
  }
  // Read before the move, which leaves this socket without it; the number stays valid inside the
  // stream.
  const int descriptor = socket.native_handle();
  auto transport = std::make_shared<KXTRemoteTransport>(std::make_unique<kxt_detail::UnixStream>(std::move(socket)),
                                                        PFFormat("%@ (pid %ld)", path_, static_cast<long>(cred.pid)));
  transport->setPeerUserID(cred.uid);
  kxt_detail::noteAcceptedLocalConnection(transport, descriptor);
  handler_(transport);
}

void KXTUnixSocketListener::acceptNext() {
  // The listener owns the loop and the loop owns this callback, so a strong pointer would form a
  // cycle and the destructor would never run.
  std::weak_ptr<KXTUnixSocketListener> weak = weakAs<KXTUnixSocketListener>();
  impl_->loop = std::make_shared<kxt_detail::AcceptLoop<asio::local::stream_protocol>>(
      impl_->acceptor, path_, [weak](asio::local::stream_protocol::socket socket) {
        if (auto self = weak.lock()) self->didAccept(std::move(socket));
      });
  impl_->loop->acceptNext();
}

void KXTUnixSocketListener::invalidate() {
  if (!impl_ || impl_->invalidated) return;
  impl_->invalidated = true;
  // Stopped before the close, so the accept that the close aborts finds the loop already stopped.
  if (impl_->loop) impl_->loop->stop();
  asio::error_code ignored;
  impl_->acceptor.close(ignored);
  if (removesSocketFile_) ::unlink(path_.c_str());
}

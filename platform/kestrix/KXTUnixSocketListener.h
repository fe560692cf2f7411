#pragma once
// Listens on a Unix-domain stream socket and turns each accepted connection
// into a KXTRemoteTransport that knows the peer's user id (SO_PEERCRED). By
// default only peers running as this process's user are accepted; others are
// closed at once and logged. Accepting follows the shared accept loop: it
// pauses at the connection limit and backs off when descriptors run out.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTRemoteTransport.h"

class KXTUnixSocketListener : public PFObject {
 public:
  using AcceptHandler = std::function<void(std::shared_ptr<KXTRemoteTransport> transport)>;

  // Binds `path` (a stale socket left there is replaced; any other kind of
  // file is an error), makes it readable and writable by its owner only, and
  // starts accepting on the main loop. Main thread.
  static std::shared_ptr<KXTUnixSocketListener> listenAtPath(const std::string& path, AcceptHandler handler,
                                                             PFErrorRef* error);
  // Accepts on `descriptor`, a Unix stream socket already listening at
  // `path` that another process made and keeps (a service manager's): the
  // listener owns the descriptor from then on (closed also when this fails)
  // but leaves the socket file where it is when invalidated, so the next process handed the socket finds it.
  static std::shared_ptr<KXTUnixSocketListener> listenOnDescriptor(int descriptor, const std::string& path,
                                                                   AcceptHandler handler, PFErrorRef* error);
  ~KXTUnixSocketListener() override;

  // The user whose connections are accepted; nothing accepts any user (the
  // host then checks peerUserID itself).
  void setAllowedUserID(std::optional<uid_t> uid) { allowedUserID_ = uid; }
  std::optional<uid_t> allowedUserID() const { return allowedUserID_; }

  const std::string& path() const { return path_; }
  // Stops accepting and removes the socket file (one it bound itself).
  void invalidate();

  struct Impl;
  explicit KXTUnixSocketListener(std::string path);

 private:
  void acceptNext();
  template <class Socket>
  void didAccept(Socket socket);
  std::string path_;
  AcceptHandler handler_;
  std::optional<uid_t> allowedUserID_;
  bool removesSocketFile_ = true;
  std::unique_ptr<Impl> impl_;
};

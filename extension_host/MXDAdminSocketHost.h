#pragma once
// The admin socket of the daemon program: $LESSONARY_HOME/run/mentorixd.sock.
//
// Start-up makes the run folder (mode 0700; a folder that is a link or that
// belongs to another user is refused), takes the daemon's lock
// (run/mentorixd.lock, held for the life of the host, so the kernel frees it
// when the process ends however it ends), and listens. A second daemon on the
// same home finds the lock taken and fails with EADDRINUSE without touching
// the live socket; a socket left by a dead daemon is replaced. Connections
// are accepted only from the allowed user (this process's user unless told
// otherwise), checked with the peer's credentials; others are closed and
// logged.
//
// Started by a service manager (socket activation), the host takes the
// listening socket it is handed instead of binding one: the manager owns the
// socket file and keeps listening after the daemon ends, so the next
// connection starts the daemon again. The folder, the lock and the peer
// check are the same either way.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTUnixSocketListener.h"

class MXDAdminSocketHost : public PFObject {
 public:
  using AcceptHandler = KXTUnixSocketListener::AcceptHandler;

  static std::string runDirectoryInHome(const std::string& home);
  static std::string socketPathInHome(const std::string& home);

  // Main thread. Nothing and an error when the folder, the lock or the
  // socket cannot be had (EADDRINUSE: another daemon serves this home).
  static std::shared_ptr<MXDAdminSocketHost> startInHome(const std::string& home, AcceptHandler handler,
                                                         PFErrorRef* error);
  static std::shared_ptr<MXDAdminSocketHost> startInHome(const std::string& home, AcceptHandler handler,
                                                         uid_t allowedUserID, PFErrorRef* error);
  // With `passedListener`, a socket listening at socketPathInHome(home) that
  // the host takes over (its descriptor is the host's from then on).
  static std::shared_ptr<MXDAdminSocketHost> startInHome(const std::string& home, AcceptHandler handler,
                                                         uid_t allowedUserID, std::optional<int> passedListener,
                                                         PFErrorRef* error);
  ~MXDAdminSocketHost() override;

  const std::string& socketPath() const { return socketPath_; }
  // Stops accepting, removes the socket (one it bound) and gives up the lock.
  void invalidate();

  MXDAdminSocketHost(std::string socketPath, int lockDescriptor);

 private:
  std::string socketPath_;
  int lockDescriptor_;
  std::shared_ptr<KXTUnixSocketListener> listener_;
};

/*
 * Brings up the daemon's admin listener in three steps that build on each other: a private run
 * folder, an exclusive lock in it, then the socket. The shorter startInHome overloads only fill in
 * defaults and pass on to the longest one, where the work is done. The lock is taken before the
 * socket path is touched, since holding it is what shows that no other daemon serves this home.
 * Once a host object exists it owns the lock, so a later failure only has to drop the host.
 * Tear-down runs in the reverse order, through invalidate.
 */
#include "extension_host/MXDAdminSocketHost.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFPath.h"

namespace {
PFErrorRef hostError(int code, const std::string& path, std::string description) {
  return PFError::posixError(code, {{PFFilePathErrorKey, path}, {PFLocalizedDescriptionKey, std::move(description)}});
}

// The run folder exists, is a real folder of this user, and is 0700.
PFErrorRef prepareRunDirectory(const std::string& home, const std::string& run) {
  PFErrorRef failure;
  if (!PFFileManager::defaultManager().createDirectoryAtPath(home, true, 0700, &failure)) {
    // The folder named, not only the reason ("No such file or directory").
    const int code = failure && failure->domain() == PFPOSIXErrorDomain ? static_cast<int>(failure->code()) : EIO;
    return hostError(code, home,
                     PFFormat("The daemon's home %@ cannot be made: %@", home,
                              failure ? failure->localizedDescription() : std::string("unknown reason")));
  }
  // EEXIST is the usual case on a restart. It says only that something has this name, so the
  // checks below decide whether it is acceptable.
  if (::mkdir(run.c_str(), 0700) != 0 && errno != EEXIST) {
    return hostError(errno, run, PFFormat("The folder %@ cannot be made.", run));
  }
  struct stat info {};
  // lstat describes a link itself instead of its target, so a link to a folder fails the S_ISDIR
  // test below.
  if (::lstat(run.c_str(), &info) != 0) return hostError(errno, run, PFFormat("The folder %@ cannot be read.", run));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return hostError(EPERM, run, PFFormat("%@ is not a folder of this user.", run));
  }
  // The mask takes in the setuid, setgid and sticky bits too: 0755 and 02700 both differ from 0700
  // and are reset. This also corrects a folder that the umask left with fewer rights than mkdir
  // asked for.
  if ((info.st_mode & 07777) != 0700 && ::chmod(run.c_str(), 0700) != 0) {
    return hostError(errno, run, PFFormat("The folder %@ cannot be made private.", run));
  }
  return nullptr;
}
}  // namespace

std::string MXDAdminSocketHost::runDirectoryInHome(const std::string& home) {
  return PFPathByAppendingComponent(home, "run");
}

std::string MXDAdminSocketHost::socketPathInHome(const std::string& home) {
  return PFPathByAppendingComponent(runDirectoryInHome(home), "mentorixd.sock");
}

MXDAdminSocketHost::MXDAdminSocketHost(std::string socketPath, int lockDescriptor)
    : socketPath_(std::move(socketPath)), lockDescriptor_(lockDescriptor) {}

MXDAdminSocketHost::~MXDAdminSocketHost() { invalidate(); }

std::shared_ptr<MXDAdminSocketHost> MXDAdminSocketHost::startInHome(const std::string& home, AcceptHandler handler,
                                                                    PFErrorRef* error) {
  return startInHome(home, std::move(handler), ::getuid(), error);
}

std::shared_ptr<MXDAdminSocketHost> MXDAdminSocketHost::startInHome(const std::string& home, AcceptHandler handler,
                                                                    uid_t allowedUserID, PFErrorRef* error) {
  return startInHome(home, std::move(handler), allowedUserID, std::nullopt, error);
}

std::shared_ptr<MXDAdminSocketHost> MXDAdminSocketHost::startInHome(const std::string& home, AcceptHandler handler,
                                                                    uid_t allowedUserID,
                                                                    std::optional<int> passedListener,
                                                                    PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  // Whatever fails below, a passed socket is closed with the attempt.
  struct PassedListener {
    // Empty when no socket was passed, and emptied again once the listener has taken the
    // descriptor over.
    std::optional<int> descriptor;
    ~PassedListener() {
      if (descriptor) ::close(*descriptor);
    }
  } passed{passedListener};
  PF_PARAMETER_ASSERT(handler != nullptr);
  const std::string run = runDirectoryInHome(home);
  // The comma operator stores the error first and then yields nullptr as the result; the returns
  // below use the same form.
  if (PFErrorRef failure = prepareRunDirectory(home, run)) return PFSetError(error, failure), nullptr;

  const std::string lockPath = PFPathByAppendingComponent(run, "mentorixd.lock");
  // The flock belongs to the open file, so a copy of the descriptor kept by an executed program
  // would hold the lock after this process ends; O_CLOEXEC prevents that. O_NOFOLLOW makes a link
  // at this name fail the open. The file stays on disk afterwards, as the lock counts and not the
  // file's existence.
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) {
    return PFSetError(error, hostError(errno, lockPath, PFFormat("The lock %@ cannot be opened.", lockPath))), nullptr;
  }
  const std::string socketPath = socketPathInHome(home);
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once because close may overwrite errno.
    const int reason = errno;
    ::close(lock);
    // LOCK_NB makes a held lock fail immediately with EWOULDBLOCK. It is reported as EADDRINUSE on
    // the socket path, so callers can tell a running daemon from a broken lock.
    if (reason == EWOULDBLOCK) {
      return PFSetError(error, hostError(EADDRINUSE, socketPath,
                                         PFFormat("Another teacher daemon is already running for %@ (socket %@).",
                                                  home, socketPath))),
             nullptr;
    }
    return PFSetError(error, hostError(reason, lockPath, PFFormat("The lock %@ cannot be taken.", lockPath))), nullptr;
  }

  // The host owns the lock from here on. The failure returns below need no close, because dropping
  // the last reference runs the destructor, which calls invalidate.
  auto host = std::make_shared<MXDAdminSocketHost>(socketPath, lock);
  PFErrorRef failure;
  if (passed.descriptor) {
    // The manager made the file with its own mode; only this user may dial
    // it, as when the daemon binds it (the peer check stays the guard).
    if (::chmod(socketPath.c_str(), 0600) != 0)
      mxk_lessonaryGeneral().error("Cannot make %{public}@ private: %{public}@", socketPath,
                                   std::string(std::strerror(errno)));
    host->listener_ = KXTUnixSocketListener::listenOnDescriptor(*passed.descriptor, socketPath, std::move(handler),
                                                                &failure);
    // Without this the guard would close the descriptor when the function returns, under a
    // listener that is still using it.
    passed.descriptor.reset();
    if (!host->listener_) return PFSetError(error, failure), nullptr;
  } else {
    // With the lock held, a socket file still there was left by a dead daemon.
    host->listener_ = KXTUnixSocketListener::listenAtPath(socketPath, std::move(handler), &failure);
    if (!host->listener_) return PFSetError(error, failure), nullptr;
  }
  host->listener_->setAllowedUserID(allowedUserID);
  mxk_lessonaryGeneral().info(passedListener ? "Accepting admin connections on %{public}@ (socket passed by the service manager)"
                                             : "Listening for admin connections on %{public}@",
                              socketPath);
  return host;
}

// The listener goes first, while the lock is still held. Were the lock freed earlier, a new daemon
// could bind the same path and then lose its socket file to this clean-up.
void MXDAdminSocketHost::invalidate() {
  if (listener_) {
    listener_->invalidate();
    listener_.reset();
  }
  if (lockDescriptor_ >= 0) {
    ::close(lockDescriptor_);
    // Marks the lock as given up, so that the destructor's call after an explicit invalidate does
    // not close a number that may since belong to another file.
    lockDescriptor_ = -1;
  }
}

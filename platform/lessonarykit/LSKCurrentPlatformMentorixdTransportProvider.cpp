/*
 * Connects to the teacher daemon through a Unix socket in the user's home directory. A fetch works
 * out the path at once, then moves to the main run loop, where the socket file is checked before a
 * connection is tried. The completion gets either a transport or a service-unavailable error,
 * whose underlying error tells what went wrong.
 */
#include "platform/lessonarykit/LSKCurrentPlatformMentorixdTransportProvider.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
const PFLogger& logger() {
  static const PFLogger log("LessonaryKit", "Transport");
  return log;
}

// Gives the failures of this provider one code, so callers compare a single value; the cause, when
// there is one, is found under the underlying-error key.
PFErrorRef daemonNotRunningError(const std::string& path, PFErrorRef underlying) {
  PFValue::Dictionary userInfo{{PFLocalizedDescriptionKey, "The teacher daemon is not running."},
                               {PFFilePathErrorKey, path}};
  if (underlying) userInfo[PFUnderlyingErrorKey] = PFErrorValue(underlying);
  return LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable, std::move(userInfo));
}

// Only a socket of this user is trusted to be our daemon.
PFErrorRef checkSocket(const std::string& path) {
  struct stat info {};
  // lstat does not follow symbolic links, so a link at this path is judged as a link and fails the
  // next test with ENOTSOCK, even if it points to a socket.
  if (::lstat(path.c_str(), &info) != 0) return daemonNotRunningError(path, PFError::posixError(errno));
  if (!S_ISSOCK(info.st_mode)) return daemonNotRunningError(path, PFError::posixError(ENOTSOCK));
  if (info.st_uid != ::getuid()) {
    logger().error("Refusing the teacher daemon socket at %{public}@: it belongs to user %u", path,
                   static_cast<unsigned>(info.st_uid));
    return daemonNotRunningError(path, PFError::posixError(EPERM));
  }
  return nullptr;
}
}  // namespace

LSKCurrentPlatformMentorixdTransportProvider::LSKCurrentPlatformMentorixdTransportProvider(
    std::shared_ptr<LSKRequestPerformingProtocol> studentDaemonProxy, std::optional<PFURL> lessonaryAppBundleURL,
    std::string mentorixdBundleIdentifier)
    : studentDaemonProxy_(std::move(studentDaemonProxy)),
      lessonaryAppBundleURL_(std::move(lessonaryAppBundleURL)),
      mentorixdBundleIdentifier_(std::move(mentorixdBundleIdentifier)) {}

// With the home directory /home/user this gives /home/user/run/mentorixd.sock.
std::string LSKCurrentPlatformMentorixdTransportProvider::socketPath() {
  return PFPathByAppendingComponent(PFPathByAppendingComponent(PFHomeDirectory(), "run"), "mentorixd.sock");
}

void LSKCurrentPlatformMentorixdTransportProvider::fetchTransportWithCompletion(Completion completion) {
  PF_PARAMETER_ASSERT(completion != nullptr);
  // The path is read now, on the caller's thread, so a caller's home is the one used.
  kxt_performBlockOnMainRunLoop([path = socketPath(), completion = std::move(completion)]() mutable {
    // A failed check ends the fetch here, so the completion runs once and no connection is tried.
    // The enclosing lambda is mutable because the completion is moved on into the connect callback
    // below.
    if (auto error = checkSocket(path)) return completion(nullptr, error);
    KXTRemoteTransport::connectToUnixSocketAtPath(
        path,
        [path, completion = std::move(completion)](std::shared_ptr<KXTRemoteTransport> transport, PFErrorRef error) {
          // A missing transport alone decides failure; an error that comes along with a transport
          // is dropped.
          if (!transport) return completion(nullptr, daemonNotRunningError(path, error));
          completion(transport, nullptr);
        });
  });
}

std::string LSKCurrentPlatformMentorixdTransportProvider::description() const {
  return PFFormat("<%@: %p { socketPath = %@ }>", className(), static_cast<const void*>(this), socketPath());
}

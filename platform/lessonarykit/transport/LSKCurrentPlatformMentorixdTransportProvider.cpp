#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
const PFLogger& currentPlatformMentorixdTransportProviderLogger() {
  static const PFLogger log("LessonaryKit", "Transport");
  return log;
}

// Where the home came from, so that a user whose daemon runs for another
// home sees which one the socket belongs to.
std::string homeText() {
  const char* home = std::getenv("LESSONARY_HOME");
  if (home && *home) return PFFormat("$LESSONARY_HOME is %@", PFHomeDirectory());
  return PFFormat("$LESSONARY_HOME is not set, so the home is %@", PFHomeDirectory());
}

// How to start the daemon: the installed user socket serves the default
// home only; another home needs the program run with that home.
std::string howToStart() {
  const char* home = std::getenv("LESSONARY_HOME");
  if (home && *home) return "start the daemon with \"mentorixd-varnix\".";
  return "start it with \"systemctl --user start mentorixd-varnix.socket\" (the daemon then starts at the first "
         "connection), or run \"mentorixd-varnix\".";
}

PFErrorRef daemonNotRunningError(const std::string& path, PFErrorRef underlying, bool otherUser = false) {
  const auto suggestion = otherUser ? PFFormat("%@ is served by another user (%@).", path, homeText())
                                    : PFFormat("Nothing answers on %@ (%@); %@", path, homeText(), howToStart());
  PFValue::Dictionary userInfo{{PFLocalizedDescriptionKey, "The teacher daemon is not running."},
                               {PFLocalizedRecoverySuggestionErrorKey, suggestion},
                               {PFFilePathErrorKey, path}};
  if (underlying) userInfo[PFUnderlyingErrorKey] = PFErrorValue(underlying);
  return LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable, std::move(userInfo));
}

// Only a daemon running as the expected user is trusted, as the connected
// socket reports it: a check of the path's owner before connecting could be
// raced by whoever may replace the file.
PFErrorRef checkPeer(const std::string& path, const KXTRemoteTransport& transport, uid_t expected) {
  const auto peer = transport.peerUserID();
  if (peer && *peer == expected) return nullptr;
  currentPlatformMentorixdTransportProviderLogger().error("Refusing the teacher daemon socket at %{public}@: it is served by user %ld", path,
                 peer ? static_cast<long>(*peer) : -1L);
  return daemonNotRunningError(path, PFError::posixError(EPERM), true);
}
}  // namespace

LSKCurrentPlatformMentorixdTransportProvider::LSKCurrentPlatformMentorixdTransportProvider(
    std::shared_ptr<LSKRequestPerformingProtocol> studentDaemonProxy, std::optional<PFURL> lessonaryAppBundleURL,
    std::string mentorixdBundleIdentifier)
    : studentDaemonProxy_(std::move(studentDaemonProxy)),
      lessonaryAppBundleURL_(std::move(lessonaryAppBundleURL)),
      mentorixdBundleIdentifier_(std::move(mentorixdBundleIdentifier)) {}

std::string LSKCurrentPlatformMentorixdTransportProvider::socketPath() {
  return PFPathByAppendingComponent(PFPathByAppendingComponent(PFHomeDirectory(), "run"), "mentorixd.sock");
}

void LSKCurrentPlatformMentorixdTransportProvider::fetchTransportWithCompletion(Completion completion) {
  PF_PARAMETER_ASSERT(completion != nullptr);
  // The path is read now, on the caller's thread, so a caller's home is the one used.
  kxt_performBlockOnMainRunLoop([path = socketPath(), expected = expectedDaemonUserID_,
                                 completion = std::move(completion)]() mutable {
    KXTRemoteTransport::connectToUnixSocketAtPath(
        path, [path, expected, completion = std::move(completion)](std::shared_ptr<KXTRemoteTransport> transport,
                                                                   PFErrorRef error) {
          if (!transport) return completion(nullptr, daemonNotRunningError(path, error));
          if (auto refused = checkPeer(path, *transport, expected)) {
            transport->close();
            return completion(nullptr, refused);
          }
          completion(transport, nullptr);
        });
  });
}

std::string LSKCurrentPlatformMentorixdTransportProvider::description() const {
  return PFFormat("<%@: %p { socketPath = %@ }>", className(), static_cast<const void*>(this), socketPath());
}

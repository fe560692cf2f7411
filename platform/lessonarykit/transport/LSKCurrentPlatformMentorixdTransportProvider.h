#pragma once
// Connects to the teacher daemon of this computer and user, which listens on
// the Unix-domain socket $LESSONARY_HOME/run/mentorixd.sock.
//
// A socket that is missing or that nobody listens on gives LSK error 39 "The
// teacher daemon is not running." (the connect failure as underlying error),
// whose recovery suggestion names the socket, the home it belongs to
// ($LESSONARY_HOME, or the default when it is not set) and the program that
// starts the daemon.
// A daemon that runs as another user (the connected socket's peer
// credentials say so) is refused with the same code, so no other account can
// pose as the daemon.

#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"
#include "platform/lessonarykit/transport/LSKTransportProviding.h"

class LSKCurrentPlatformMentorixdTransportProvider : public PFObject, public LSKTransportProviding {
 public:
  LSKCurrentPlatformMentorixdTransportProvider() = default;
  // initWithStudentDaemonProxy:lessonaryAppBundleURL:mentorixdBundleIdentifier:
  // The daemon here is started by its host program, so the student daemon is
  // not asked to launch it; the values are kept for logs and callers.
  LSKCurrentPlatformMentorixdTransportProvider(std::shared_ptr<LSKRequestPerformingProtocol> studentDaemonProxy,
                                               std::optional<PFURL> lessonaryAppBundleURL,
                                               std::string mentorixdBundleIdentifier);

  // Where the daemon listens, read afresh from LESSONARY_HOME on every call.
  static std::string socketPath();

  void fetchTransportWithCompletion(Completion completion) override;

  // The user the daemon must run as: this process's user unless told (tests).
  uid_t expectedDaemonUserID() const { return expectedDaemonUserID_; }
  void setExpectedDaemonUserID(uid_t uid) { expectedDaemonUserID_ = uid; }

  const std::shared_ptr<LSKRequestPerformingProtocol>& studentDaemonProxy() const { return studentDaemonProxy_; }
  const std::optional<PFURL>& lessonaryAppBundleURL() const { return lessonaryAppBundleURL_; }
  const std::string& mentorixdBundleIdentifier() const { return mentorixdBundleIdentifier_; }

  std::string description() const override;

 private:
  std::shared_ptr<LSKRequestPerformingProtocol> studentDaemonProxy_;
  std::optional<PFURL> lessonaryAppBundleURL_;
  std::string mentorixdBundleIdentifier_;
  uid_t expectedDaemonUserID_ = ::getuid();
};

#pragma once
// Which students are authorizing (an untrusted device of theirs is trading
// certificates) and through which connections. A student whose last
// connection is lost stays authorizing for a grace time (disconnectDelay
// seconds; the hub uses 10) so that the device's reconnection with a trusted
// certificate does not make it flicker; a new connection within that time
// announces it again. Connections are keys the caller chooses (the hub uses
// its untrusted connection managers), compared by identity. Main thread,
// except construction and reset; the timers come from the timer primitives.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "MentorixKit/classsession/MXKAuthorizingStudentIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"

class MXKAuthorizingClientTracker;

class MXKAuthorizingClientTrackerDelegate {
 public:
  virtual ~MXKAuthorizingClientTrackerDelegate() = default;
  virtual void authorizingClientTrackerClientDidBeginAuthorizing(MXKAuthorizingClientTracker& tracker,
                                                                 const MXKAuthorizingStudentIdentifierRef& client) = 0;
  virtual void authorizingClientTrackerClientDidGiveUpAuthorizing(MXKAuthorizingClientTracker& tracker,
                                                                  const MXKAuthorizingStudentIdentifierRef& client) = 0;
};

class MXKAuthorizingClientTracker : public PFObject {
 public:
  using ConnectionIdentifier = const void*;

  explicit MXKAuthorizingClientTracker(double disconnectDelay, std::shared_ptr<LSKTimerPrimitives> timers = nullptr);
  ~MXKAuthorizingClientTracker() override;

  std::shared_ptr<MXKAuthorizingClientTrackerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MXKAuthorizingClientTrackerDelegate> delegate) { delegate_ = std::move(delegate); }
  double disconnectDelay() const { return disconnectDelay_; }

  void addAuthorizingClientWithConnection(const MXKAuthorizingStudentIdentifierRef& client,
                                          ConnectionIdentifier connection);
  // The student connected as a trusted device: forgotten without a word.
  void removeAuthorizedClient(const MXKAuthorizingStudentIdentifierRef& client);
  void lostClientWithConnection(ConnectionIdentifier connection);
  // Forgets everything, timers included, without a word.
  void reset();

  bool isClientAuthorizing(const MXKAuthorizingStudentIdentifier& client) const;
  bool hasGraceTimerForClient(const MXKAuthorizingStudentIdentifier& client) const;
  std::size_t connectionCount() const { return clientIdentifiersByConnectionIdentifiers_.size(); }

 private:
  using Key = std::pair<std::optional<std::string>, std::optional<std::string>>;
  static Key keyOf(const MXKAuthorizingStudentIdentifier& client) {
    return {client.studentIdentifier(), client.studentIPAddress()};
  }
  struct Authorizing {
    MXKAuthorizingStudentIdentifierRef client;
    std::set<ConnectionIdentifier> connections;
  };
  struct GraceTimer {
    MXKAuthorizingStudentIdentifierRef client;
    LSKCancelableRef timer;
  };
  void bufferTimerDidFire(const Key& key);
  void invalidateTimerForKey(const Key& key);

  std::weak_ptr<MXKAuthorizingClientTrackerDelegate> delegate_;
  double disconnectDelay_;
  std::shared_ptr<LSKTimerPrimitives> timers_;
  std::map<ConnectionIdentifier, Key> clientIdentifiersByConnectionIdentifiers_;
  std::map<Key, Authorizing> connectionIdentifiersByClientIdentifier_;
  std::map<Key, GraceTimer> bufferTimersByDisconnectedClientIdentifier_;
};

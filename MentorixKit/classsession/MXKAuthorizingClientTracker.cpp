/*
 * Follows students from their first untrusted connection to a trusted one or to giving up. Two
 * maps, connection to student and student to connections, are changed together, and a third holds
 * the grace timers of students who have lost their last connection. Losing that connection moves
 * the student from the second map to the third; a new connection moves it back, and the timer
 * firing drops it and tells the delegate.
 */
#include "MentorixKit/classsession/MXKAuthorizingClientTracker.h"

#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFAssert.h"

MXKAuthorizingClientTracker::MXKAuthorizingClientTracker(double disconnectDelay,
                                                         std::shared_ptr<LSKTimerPrimitives> timers)
    : disconnectDelay_(disconnectDelay), timers_(std::move(timers)) {
  if (!timers_) timers_ = MXK::P()->timer();
}

MXKAuthorizingClientTracker::~MXKAuthorizingClientTracker() {
  for (auto& [key, grace] : bufferTimersByDisconnectedClientIdentifier_)
    if (grace.timer) grace.timer->cancel();
}

// Cancels and forgets the student's grace timer; does nothing when none is pending.
void MXKAuthorizingClientTracker::invalidateTimerForKey(const Key& key) {
  auto it = bufferTimersByDisconnectedClientIdentifier_.find(key);
  if (it == bufferTimersByDisconnectedClientIdentifier_.end()) return;
  if (it->second.timer) it->second.timer->cancel();
  bufferTimersByDisconnectedClientIdentifier_.erase(it);
}

void MXKAuthorizingClientTracker::addAuthorizingClientWithConnection(const MXKAuthorizingStudentIdentifierRef& client,
                                                                     ConnectionIdentifier connection) {
  PF_ASSERT_MAIN_THREAD();
  if (!client || !connection) return;
  auto key = keyOf(*client);
  // Done before anything else, so that a student who is back in time is not reported as having
  // given up.
  invalidateTimerForKey(key);
  // A connection moves to the client it is registered for last.
  auto previous = clientIdentifiersByConnectionIdentifiers_.find(connection);
  if (previous != clientIdentifiersByConnectionIdentifiers_.end() && previous->second != key) {
    auto old = connectionIdentifiersByClientIdentifier_.find(previous->second);
    if (old != connectionIdentifiersByClientIdentifier_.end()) old->second.connections.erase(connection);
  }
  clientIdentifiersByConnectionIdentifiers_[connection] = key;
  auto [entry, isNew] = connectionIdentifiersByClientIdentifier_.try_emplace(key, Authorizing{client, {}});
  entry->second.connections.insert(connection);
  // New means no entry for this student, which is also so after a return within the grace time; a
  // further connection of a listed student is silent. The delegate is told last, when the maps
  // already agree.
  if (isNew) {
    if (auto delegate = delegate_.lock()) delegate->authorizingClientTrackerClientDidBeginAuthorizing(*this, client);
  }
}

void MXKAuthorizingClientTracker::removeAuthorizedClient(const MXKAuthorizingStudentIdentifierRef& client) {
  PF_ASSERT_MAIN_THREAD();
  if (!client) return;
  auto key = keyOf(*client);
  // Before the lookup, because a student in its grace time has a timer but no entry in the map
  // below.
  invalidateTimerForKey(key);
  auto it = connectionIdentifiersByClientIdentifier_.find(key);
  if (it == connectionIdentifiersByClientIdentifier_.end()) return;
  // Without this a later loss of one of these connections would still find the student.
  for (auto connection : it->second.connections) clientIdentifiersByConnectionIdentifiers_.erase(connection);
  connectionIdentifiersByClientIdentifier_.erase(it);
}

void MXKAuthorizingClientTracker::lostClientWithConnection(ConnectionIdentifier connection) {
  PF_ASSERT_MAIN_THREAD();
  auto mapped = clientIdentifiersByConnectionIdentifiers_.find(connection);
  if (mapped == clientIdentifiersByConnectionIdentifiers_.end()) return;
  // Copied, since erasing the entry on the next line destroys the original.
  auto key = mapped->second;
  clientIdentifiersByConnectionIdentifiers_.erase(mapped);
  auto it = connectionIdentifiersByClientIdentifier_.find(key);
  if (it == connectionIdentifiersByClientIdentifier_.end()) return;
  it->second.connections.erase(connection);
  if (!it->second.connections.empty()) return;
  auto client = it->second.client;
  connectionIdentifiersByClientIdentifier_.erase(it);
  // The timer holds a weak reference, so a pending grace time does not keep the tracker alive.
  // With a delay of 10, a student lost at second 100 is given up at 110, unless a connection at
  // 104 cancels the timer.
  std::weak_ptr<MXKAuthorizingClientTracker> weakSelf = sharedAs<MXKAuthorizingClientTracker>();
  auto timer = timers_->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "MXKAuthorizingClientTracker.grace", disconnectDelay_, [weakSelf, key] {
        if (auto self = weakSelf.lock()) self->bufferTimerDidFire(key);
      });
  invalidateTimerForKey(key);
  bufferTimersByDisconnectedClientIdentifier_[key] = GraceTimer{client, timer};
}

void MXKAuthorizingClientTracker::bufferTimerDidFire(const Key& key) {
  PF_ASSERT_MAIN_THREAD();
  auto it = bufferTimersByDisconnectedClientIdentifier_.find(key);
  // A timer cancelled by a return or a removal may still have been queued.
  if (it == bufferTimersByDisconnectedClientIdentifier_.end()) return;
  // Taken out and erased before the delegate is called, so that the delegate finds the tracker
  // already without this grace time and may add the student again.
  auto client = it->second.client;
  bufferTimersByDisconnectedClientIdentifier_.erase(it);
  if (auto delegate = delegate_.lock()) delegate->authorizingClientTrackerClientDidGiveUpAuthorizing(*this, client);
}

void MXKAuthorizingClientTracker::reset() {
  for (auto& [key, grace] : bufferTimersByDisconnectedClientIdentifier_)
    if (grace.timer) grace.timer->cancel();
  bufferTimersByDisconnectedClientIdentifier_.clear();
  clientIdentifiersByConnectionIdentifiers_.clear();
  connectionIdentifiersByClientIdentifier_.clear();
}

bool MXKAuthorizingClientTracker::isClientAuthorizing(const MXKAuthorizingStudentIdentifier& client) const {
  // False during the grace time, when just hasGraceTimerForClient is true.
  return connectionIdentifiersByClientIdentifier_.count(keyOf(client)) > 0;
}

bool MXKAuthorizingClientTracker::hasGraceTimerForClient(const MXKAuthorizingStudentIdentifier& client) const {
  return bufferTimersByDisconnectedClientIdentifier_.count(keyOf(client)) > 0;
}

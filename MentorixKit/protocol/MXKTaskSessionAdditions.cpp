/*
 * Keeps a count for client sessions in a map beside them, guarded by main-thread asserts instead
 * of a lock. The setter takes the new total, not a step, and the suppression test is a read
 * compared with 0. Entries do not keep their session alive; those of ended sessions go at the next
 * write, or when a read meets their address again.
 */
#include "MentorixKit/protocol/MXKTaskSessionAdditions.h"

#include <map>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTTaskSession.h"

namespace {
struct StoredCount {
  std::weak_ptr<KXTTaskSession> session;
  long count;
};

// Keyed by the session's address; the weak reference tells a live session
// from a later one that happens to reuse the address.
std::map<const KXTTaskSession*, StoredCount>& storedCounts() {
  static std::map<const KXTTaskSession*, StoredCount> counts;
  return counts;
}

void dropExpired() {
  auto& counts = storedCounts();
  // Continues from the iterator erase returns, since the erased one can't be advanced.
  for (auto it = counts.begin(); it != counts.end();) it = it->second.session.expired() ? counts.erase(it) : std::next(it);
}
}  // namespace

long mxk_countOfSuppressNotificationsOperations(const std::shared_ptr<KXTTaskSession>& session) {
  PF_ASSERT_MAIN_THREAD();
  if (!session) return 0;
  auto& counts = storedCounts();
  auto it = counts.find(session.get());
  if (it == counts.end()) return 0;
  // An ended session locks to null, which can't equal the non-null argument. The entry then
  // belongs to an earlier object at this address, and its count must not pass to the new session.
  if (it->second.session.lock() != session) {
    counts.erase(it);
    return 0;
  }
  return it->second.count;
}

void mxk_setCountOfSuppressNotificationsOperations(const std::shared_ptr<KXTTaskSession>& session, long count) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(session);
  PF_ASSERT(count >= 0, "Attempt to set negative count of suppress notifications operations: %ld", count);
  mxk_lessonaryGeneral().info("%{public}@: Count of suppress notifications operations: %{public}@",
                              session->sessionUUID().UUIDString(), std::to_string(count));
  dropExpired();
  auto& counts = storedCounts();
  // Setting 2, then 1, then 0 leaves no entry behind.
  if (count == 0)
    counts.erase(session.get());
  else
    counts[session.get()] = StoredCount{session, count};
}

bool mxk_isSuppressingNotifications(const std::shared_ptr<KXTTaskSession>& session) {
  return mxk_countOfSuppressNotificationsOperations(session) > 0;
}

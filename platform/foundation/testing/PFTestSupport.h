#pragma once
// Shared test fixtures: a temporary LESSONARY_HOME, run-loop helpers and a
// notification counter.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFObject.h"

// Points LESSONARY_HOME at a fresh temporary folder for its life, then
// removes the folder and restores the old value.
class PFTestHome {
 public:
  PFTestHome();
  ~PFTestHome();
  PFTestHome(const PFTestHome&) = delete;
  PFTestHome& operator=(const PFTestHome&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// The tests' one bounded wait: runs the main loop until `predicate` holds, for
// at most `timeoutSeconds` of wall time (a bound, not a wait: the predicate
// ends it). The default bound is generous: it only matters when a test fails,
// and a sanitizer build started as a child process can take ten seconds to
// come up on a loaded machine. A shorter bound is for a test that expects the
// predicate never to hold.
inline constexpr double kPFMainLoopWaitBound = 60.0;
bool PFRunMainLoopUntil(const std::function<bool()>& predicate, double timeoutSeconds = kPFMainLoopWaitBound);

// Runs the main loop until nothing is left to do now: no block ready on it
// (sockets and files that are ready count) and no task queued or running on
// the shared worker pool. The deterministic form of "and nothing more
// happens": run it after what must not cause something, then assert; what
// would have followed in this process has run by then. Timers not yet due do
// not count (advance the manual clock first), nor other processes. False
// when the loop did not come to rest within the bound (a block that keeps
// re-posting itself).
bool PFRunMainLoopUntilIdle(double timeoutSeconds = kPFMainLoopWaitBound);

// An object's description without the object's address, which may hold
// any digits: what a test looks through for a secret that must not show.
template <class Object>
std::string PFDescriptionBesidesTheAddress(const Object& object) {
  std::string shown = object.description();
  const std::string address = PFFormat("%p", static_cast<const void*>(&object));
  if (const auto at = shown.find(address); at != std::string::npos) shown.erase(at, address.size());
  return shown;
}

// A loopback TCP port nothing listens on now (the system's own choice).
unsigned short PFTestFreeLoopbackPort();

// Counts the notifications of one name from one sender (any sender when
// empty) while it lives.
class PFNotificationCounter {
 public:
  PFNotificationCounter(const std::string& name, const std::shared_ptr<PFObject>& object);
  int count = 0;

 private:
  PFCancelableRef token_;
};

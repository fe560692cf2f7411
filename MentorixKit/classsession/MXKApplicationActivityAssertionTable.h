#pragma once
// The activity assertions the apps hold in the daemon, by assertion
// identifier, with lookup by the holding app's process identifier. Main
// thread (the hub's).
//
// Identifiers and keep-alive time-outs come from the apps, so they are
// checked, never trusted: a second assertion under an identifier already
// held, or a keep-alive time-out that is not a number of seconds from 0 to
// 3600, is refused with an error.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "MentorixKit/protocol/MXKApplicationActivityAssertion.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUUID.h"

using MXKApplicationActivityAssertionRef = std::shared_ptr<const MXKApplicationActivityAssertion>;

class MXKApplicationActivityAssertionTable : public PFObject {
 public:
  // The longest keep-alive an app may ask for, in seconds.
  static constexpr double kMaximumKeepAliveTimeOut = 3600;

  // Finite and within 0 to kMaximumKeepAliveTimeOut.
  static bool isValidKeepAliveTimeOut(double seconds);
  // The whole seconds the daemon stays alive after `assertion` is released:
  // its keep-alive time-out truncated, which a stored assertion always has
  // in range. An absent assertion gives 0.
  static std::int64_t keepAliveSecondsForAssertion(const MXKApplicationActivityAssertionRef& assertion);

  // Stores the assertion under its identifier. An identifier already held
  // (LessonaryKit error 2 naming "assertionIdentifier") or an invalid
  // keep-alive time-out ("keepAliveTimeOut") is refused and nothing changes.
  [[nodiscard]] bool addAssertion(MXKApplicationActivityAssertionRef assertion, PFErrorRef* error = nullptr);
  // Removes the entry under the assertion's identifier, if any.
  void removeAssertion(const MXKApplicationActivityAssertion& assertion);
  void removeAssertionsForPID(std::int32_t pid);
  // The assertion under the identifier, removed; nothing when there is none.
  MXKApplicationActivityAssertionRef pluckAssertionWithIdentifier(const PFUUID& identifier);
  bool containsAssertionWithIdentifier(const PFUUID& identifier) const;
  std::vector<PFUUID> assertionIdentifiersForPID(std::int32_t pid) const;
  std::size_t count() const { return assertionsByIdentifier_.size(); }

 private:
  std::map<PFUUID, MXKApplicationActivityAssertionRef> assertionsByIdentifier_;
};

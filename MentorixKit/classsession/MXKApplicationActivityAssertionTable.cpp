/*
 * Keeps the assertions in one map keyed by their identifier and checks each before it goes in.
 * Work by process identifier walks the whole map, as there is no second index to keep in step.
 */
#include "MentorixKit/classsession/MXKApplicationActivityAssertionTable.h"

#include <cmath>

#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/LSKError.h"

bool MXKApplicationActivityAssertionTable::isValidKeepAliveTimeOut(double seconds) {
  // Both ends are allowed, so 0 and 3600 pass; NaN and the infinities do not.
  return std::isfinite(seconds) && seconds >= 0 && seconds <= kMaximumKeepAliveTimeOut;
}

std::int64_t MXKApplicationActivityAssertionTable::keepAliveSecondsForAssertion(
    const MXKApplicationActivityAssertionRef& assertion) {
  // The range check comes before the cast, since converting NaN or a value too large for the
  // integer type is undefined. 12.9 gives 12, and 0.5 gives 0.
  if (!assertion || !isValidKeepAliveTimeOut(assertion->keepAliveTimeOut())) return 0;
  return static_cast<std::int64_t>(assertion->keepAliveTimeOut());
}

bool MXKApplicationActivityAssertionTable::addAssertion(MXKApplicationActivityAssertionRef assertion,
                                                        PFErrorRef* error) {
  PF_PARAMETER_ASSERT(assertion);
  // Checked first, so an assertion that fails both checks is reported for its time-out.
  if (!isValidKeepAliveTimeOut(assertion->keepAliveTimeOut()))
    return PFSetError(error, LSKInvalidParameterError("keepAliveTimeOut"));
  // Copied out before the pointer is moved into the map, because the order in which the arguments
  // of emplace are evaluated is not fixed.
  const PFUUID identifier = assertion->assertionIdentifier();
  if (!assertionsByIdentifier_.emplace(identifier, std::move(assertion)).second)
    return PFSetError(error, LSKInvalidParameterError("assertionIdentifier"));
  return true;
}

void MXKApplicationActivityAssertionTable::removeAssertion(const MXKApplicationActivityAssertion& assertion) {
  assertionsByIdentifier_.erase(assertion.assertionIdentifier());
}

void MXKApplicationActivityAssertionTable::removeAssertionsForPID(std::int32_t pid) {
  std::erase_if(assertionsByIdentifier_, [pid](const auto& entry) { return entry.second->applicationPID() == pid; });
}

MXKApplicationActivityAssertionRef MXKApplicationActivityAssertionTable::pluckAssertionWithIdentifier(
    const PFUUID& identifier) {
  // extract unlinks the entry without copying it and gives an empty node for an unknown
  // identifier.
  auto node = assertionsByIdentifier_.extract(identifier);
  return node ? std::move(node.mapped()) : nullptr;
}

bool MXKApplicationActivityAssertionTable::containsAssertionWithIdentifier(const PFUUID& identifier) const {
  return assertionsByIdentifier_.count(identifier) != 0;
}

std::vector<PFUUID> MXKApplicationActivityAssertionTable::assertionIdentifiersForPID(std::int32_t pid) const {
  std::vector<PFUUID> identifiers;
  for (const auto& [identifier, assertion] : assertionsByIdentifier_)
    if (assertion->applicationPID() == pid) identifiers.push_back(identifier);
  return identifiers;
}

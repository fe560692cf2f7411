/*
 * Filters the members and hands the rest to the plain share method, so a performer that overrides
 * only that one supports exclusion as well.
 */
#include "MentorixKit/client/MXKRequestPerformingProtocol.h"

#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"

std::shared_ptr<KXTBatchRemoteTaskOperation>
MXKRequestPerformingProtocol::operationToShareURLsExtendingSandboxToClassMembersWithCourseIdentifierExcludingPairIdentifiers(
    const std::vector<PFURL>& URLs, bool extendingSandbox, const std::vector<MXKClassMemberRef>& members,
    const FWFControlGroupIdentifierRef& courseIdentifier, const MXKStudentDevicePairIdentifierSet& excludedPairs) {
  std::vector<MXKClassMemberRef> included;
  // Null members are dropped too, before their pair identifier is read.
  for (const auto& member : members)
    if (member && !excludedPairs.count(member->studentDevicePairIdentifier())) included.push_back(member);
  // Called even when nobody is left, so the performer decides the answer.
  return operationToShareURLsExtendingSandboxToClassMembersWithCourseIdentifier(URLs, extendingSandbox, included,
                                                                               courseIdentifier);
}

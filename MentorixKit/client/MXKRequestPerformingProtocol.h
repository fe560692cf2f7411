#pragma once
// How view models and action items send teacher actions to members: one
// operation per member, gathered in a batch, enqueued by the caller after
// it registered its targets. Anything adopting it can stand in for the
// class session controller.

#include <memory>
#include <vector>

#include "MentorixKit/client/MXKRequestHandler.h"
#include "MentorixKit/client/MXKUnenrollRequestPerformingProtocol.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFURL.h"

class KXTOperation;

class MXKRequestPerformingProtocol : public MXKRequestHandler, public MXKUnenrollRequestPerformingProtocol {
 public:
  virtual void enqueueOperation(const std::shared_ptr<KXTOperation>& operation) = 0;
  virtual std::shared_ptr<KXTRemoteTaskOperation> operationToPerformRequestOnClassMember(
      const std::shared_ptr<KXTTaskRequest>& request, const MXKClassMember& member) = 0;
  virtual std::shared_ptr<KXTBatchRemoteTaskOperation> operationToPerformRequestOnClassMembers(
      const std::shared_ptr<KXTTaskRequest>& request, const std::vector<MXKClassMemberRef>& members) = 0;
  virtual std::shared_ptr<KXTBatchRemoteTaskOperation> operationToRetryTaskOperations(
      const std::vector<std::shared_ptr<KXTRemoteTaskOperation>>& operations) = 0;
  virtual std::shared_ptr<KXTRemoteTaskOperation> operationToAddTemporaryClassMembers(
      const std::vector<MXKClassMemberRef>& members) = 0;
  virtual std::shared_ptr<KXTRemoteTaskOperation> operationToRemoveTemporaryClassMembers(
      const std::vector<MXKClassMemberRef>& members) = 0;
  // One batch that shares the URLs (at least one) with the members of the
  // course, not started; nothing where sharing cannot be performed. A
  // performer without sharing answers nothing.
  virtual std::shared_ptr<KXTBatchRemoteTaskOperation> operationToShareURLsExtendingSandboxToClassMembersWithCourseIdentifier(
      const std::vector<PFURL>& /*URLs*/, bool /*extendingSandbox*/, const std::vector<MXKClassMemberRef>& /*members*/,
      const FWFControlGroupIdentifierRef& /*courseIdentifier*/) {
    return nullptr;
  }
  // The same share to the members whose pairs are not in `excludedPairs`,
  // in their order; an empty set leaves nobody out. Members all left out
  // give a batch that sends no share.
  virtual std::shared_ptr<KXTBatchRemoteTaskOperation>
  operationToShareURLsExtendingSandboxToClassMembersWithCourseIdentifierExcludingPairIdentifiers(
      const std::vector<PFURL>& URLs, bool extendingSandbox, const std::vector<MXKClassMemberRef>& members,
      const FWFControlGroupIdentifierRef& courseIdentifier, const MXKStudentDevicePairIdentifierSet& excludedPairs);
};

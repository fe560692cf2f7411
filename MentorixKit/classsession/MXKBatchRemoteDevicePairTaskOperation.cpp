/*
 * Builds two lookup tables beside the framework's batch, from task to pair by the task's UUID and
 * from pair to task by the pair's two fields. The constructor fills both, and the other methods
 * only read them.
 */
#include "MentorixKit/classsession/MXKBatchRemoteDevicePairTaskOperation.h"

#include <utility>

#include "platform/foundation/PFAssert.h"

MXKBatchRemoteDevicePairTaskOperation::MXKBatchRemoteDevicePairTaskOperation(
    std::vector<std::shared_ptr<KXTRemoteTaskOperation>> remoteTaskOperations,
    const std::vector<MXKStudentDevicePairIdentifierRef>& pairIdentifiers)
    : KXTBatchRemoteTaskOperation(remoteTaskOperations) {
  // Both lists are read by the same index below, so unequal lengths would read past the end of the
  // shorter one. The operations were passed to the base as a copy, not moved, because this loop
  // still needs them.
  PF_ASSERT(remoteTaskOperations.size() == pairIdentifiers.size(), "There must be an operation per pair identifier");
  for (std::size_t index = 0; index < remoteTaskOperations.size(); ++index) {
    const auto& operation = remoteTaskOperations[index];
    const auto& remoteTaskOperation = operation;
    const auto& pairIdentifier = pairIdentifiers[index];
    PF_PARAMETER_ASSERT(remoteTaskOperation);
    PF_PARAMETER_ASSERT(pairIdentifier);
    pairIdentifiersByUUID_[operation->UUID()] = pairIdentifier;
    remoteOperationsByPairIdentifier_[PairKey(pairIdentifier->studentIdentifier(), pairIdentifier->deviceIdentifier())] = operation;
  }
}

MXKStudentDevicePairIdentifierRef MXKBatchRemoteDevicePairTaskOperation::studentDevicePairIdentifierForRemoteTaskOperation(
    const KXTRemoteTaskOperation& operation) const {
  // Looked up by UUID and not by address, so any object with a member's UUID finds the pair.
  auto found = pairIdentifiersByUUID_.find(operation.UUID());
  return found == pairIdentifiersByUUID_.end() ? nullptr : found->second;
}

std::shared_ptr<KXTRemoteTaskOperation> MXKBatchRemoteDevicePairTaskOperation::remoteOperationForStudentDevicePairIdentifier(
    const MXKStudentDevicePairIdentifier& pair) const {
  auto found = remoteOperationsByPairIdentifier_.find(PairKey(pair.studentIdentifier(), pair.deviceIdentifier()));
  return found == remoteOperationsByPairIdentifier_.end() ? nullptr : found->second;
}

void MXKBatchRemoteDevicePairTaskOperation::cancelRemoteOperationForStudentDevicePairIdentifier(
    const MXKStudentDevicePairIdentifier& pair) {
  // The other members of the batch are left running.
  if (auto operation = remoteOperationForStudentDevicePairIdentifier(pair)) operation->cancel();
}

#pragma once
// One request sent to several students as one operation: the remote task of
// each pair, run together by the task framework's batch, with the pair of
// each task and the task of each pair. Both tables are made once and never
// change; where two entries share a key the later one wins.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"

class MXKBatchRemoteDevicePairTaskOperation : public KXTBatchRemoteTaskOperation {
 public:
  // The operation at index i is the one for the pair at index i; the two
  // lists must be of equal length (fatal otherwise).
  MXKBatchRemoteDevicePairTaskOperation(std::vector<std::shared_ptr<KXTRemoteTaskOperation>> remoteTaskOperations,
                                        const std::vector<MXKStudentDevicePairIdentifierRef>& pairIdentifiers);

  // None for an operation that is not a member.
  MXKStudentDevicePairIdentifierRef studentDevicePairIdentifierForRemoteTaskOperation(
      const KXTRemoteTaskOperation& operation) const;
  std::shared_ptr<KXTRemoteTaskOperation> remoteOperationForStudentDevicePairIdentifier(
      const MXKStudentDevicePairIdentifier& pair) const;
  // Cancels the member operation of that pair; nothing for a pair without one.
  void cancelRemoteOperationForStudentDevicePairIdentifier(const MXKStudentDevicePairIdentifier& pair);

  const std::map<PFUUID, MXKStudentDevicePairIdentifierRef>& pairIdentifiersByUUID() const {
    return pairIdentifiersByUUID_;
  }

 private:
  std::map<PFUUID, MXKStudentDevicePairIdentifierRef> pairIdentifiersByUUID_;
  // By the pair's string value, which equal pairs share.
  // Keyed by the pair's two fields, the same equality as its string form
  // without writing that form for every member of a class.
  using PairKey = std::pair<std::string, std::optional<std::string>>;
  std::map<PairKey, std::shared_ptr<KXTRemoteTaskOperation>> remoteOperationsByPairIdentifier_;
};

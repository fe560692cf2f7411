#pragma once
// Adds the own executable to the access list of the private key of the
// identity with the persistent ID, through the managed-client (QPF)
// primitives. Without those primitives there is nothing to do: success.
// Ends with MentorixKit error 33 when the key cannot be had, the process-path
// error, or the primitive's error.

#include <chrono>
#include <memory>

#include "platform/foundation/PFData.h"
#include "platform/kestrix/KXTOperation.h"

class MXKQPFPrimitives;

class MXKAddProcessToACLForEDUIdentityOperation : public KXTOperation {
 public:
  // An empty persistent ID is a programming error. The QPF primitives are
  // taken from MXK::P now.
  explicit MXKAddProcessToACLForEDUIdentityOperation(PFData identityPersistentID);

  const PFData& identityPersistentID() const { return identityPersistentID_; }

 protected:
  void main() override;
  void operationWillFinish() override;

 private:
  PFData identityPersistentID_;
  std::shared_ptr<MXKQPFPrimitives> QPFPrimitives_;
  std::chrono::steady_clock::time_point startTime_;
};

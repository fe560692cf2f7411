/*
 * Gives the running executable access to the private key of an identity in the keychain. The work
 * is one synchronous pass: find the process path, look up the identity, store its key to get the
 * key's own persistent ID, and add the path to that ID's access list. The first step that fails
 * ends the operation, so the later ones do not run.
 */
#include "MentorixKit/catalog/MXKAddProcessToACLForEDUIdentityOperation.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/values/MXKProcessInfoAdditions.h"
#include "MentorixKit/core/primitives/MXKQPFPrimitives.h"
#include "platform/foundation/PFAssert.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

MXKAddProcessToACLForEDUIdentityOperation::MXKAddProcessToACLForEDUIdentityOperation(PFData identityPersistentID)
    : identityPersistentID_(std::move(identityPersistentID)), QPFPrimitives_(MXK::P()->QPF()) {
  if (identityPersistentID_.empty()) PFFatal(PFFormat("Invalid parameter not satisfying: %@", "identityPersistentID"));
}

void MXKAddProcessToACLForEDUIdentityOperation::main() {
  // Taken before the first early return, so operationWillFinish has a start time on whichever path
  // main ends.
  startTime_ = std::chrono::steady_clock::now();
  if (!QPFPrimitives_) return endOperationWithResultObject(nullptr);

  PFErrorRef error;
  auto path = mxk_processPathWithError(&error);
  if (!path) return endOperationWithError(error);

  auto keychain = LSKKeychainProvider::sharedProvider().keychain();
  auto identity = keychain->identityWithPersistentID(identityPersistentID_);
  if (!identity || !identity->privateKey()) {
    mxk_lessonaryGeneral().error("Failed to obtain private key persistent ID from identity persistent ID");
    return endOperationWithError(MXKError(MXKErrorCodePrivateKeyUnavailable));
  }
  // The access list is edited by the persistent ID of the key, not that of the identity, and this
  // call is what yields it.
  auto keyPersistentID = keychain->addPrivateKeyToAccessGroup(*identity->privateKey(), "");
  if (!keyPersistentID) {
    mxk_lessonaryGeneral().error("Failed persist private key to keychain");
    return endOperationWithError(MXKError(MXKErrorCodePrivateKeyUnavailable));
  }

  mxk_lessonaryGeneral().info("Adding process at path %{private}@ to ACL", *path);
  if (!QPFPrimitives_->addApplicationPathToACLForPersistentID(*path, *keyPersistentID, &error)) {
    return endOperationWithError(error);
  }
  endOperationWithResultObject(nullptr);
}

void MXKAddProcessToACLForEDUIdentityOperation::operationWillFinish() {
  // Without the primitives main did no work, so there is no duration to log.
  if (!QPFPrimitives_) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime_).count();
  mxk_lessonaryGeneral().info("Took %.2f seconds to add process to ACL", seconds);
}

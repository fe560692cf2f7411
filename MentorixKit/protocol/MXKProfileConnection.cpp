/*
 * Answers management questions from two sources: the system information for the multi-user mode,
 * and the feature data store for the restrictions on screen observation, asked anew on each call.
 */
#include "MentorixKit/protocol/MXKProfileConnection.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "platform/lessonarykit/configuration/LSKFeatureDataStore.h"
#include "platform/lessonarykit/desktop/LSKSystemInfo.h"

const std::shared_ptr<MXKProfileConnection>& MXKProfileConnection::sharedConnection() {
  static const std::shared_ptr<MXKProfileConnection> connection = std::make_shared<MXKProfileConnection>();
  return connection;
}

bool MXKProfileConnection::isEphemeralMultiUser() const { return LSKSystemInfo::sharedSystemInfo().isEphemeralMultiUser(); }

bool MXKProfileConnection::isScreenObservationAllowed() const {
  auto store = MXK::P()->featureDataStore();
  if (!store) return true;
  // Only an explicit NotAllowed on either feature refuses; any other value, like a missing store
  // above, leaves observation allowed.
  for (const char* feature : {LSKRestrictions::screenShotAllowed, LSKRestrictions::remoteScreenObservationAllowed}) {
    if (store->boolRestrictionForFeature(feature) == LSKRestrictionValue::NotAllowed) return false;
  }
  return true;
}

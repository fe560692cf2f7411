#pragma once
// What a share tells those who follow one student-device pair of it (the
// tracking operations), on the main thread.

#include <memory>
#include <string>

#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

class MXKShareOperationClassMemberObserving {
 public:
  virtual ~MXKShareOperationClassMemberObserving() = default;
  // A notification for one pair.
  virtual void studentDevicePairIdentifierDidReceiveNotificationWithUserInfo(const MXKStudentDevicePairIdentifierRef& pair,
                                                                            const std::string& name,
                                                                            const PFValue::Dictionary& userInfo) {
    (void)pair, (void)name, (void)userInfo;
  }
  // The share ended for a pair; no pair means every pair, no error success.
  virtual void studentDevicePairIdentifierDidEndWithError(const MXKStudentDevicePairIdentifierRef& pair,
                                                          const PFErrorRef& error) {
    (void)pair, (void)error;
  }
};

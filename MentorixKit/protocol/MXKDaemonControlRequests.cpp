/*
 * Registers the daemon control messages and defines the coding of those that carry data. The state
 * answer and the configuration request rely on field lists, while the activity assertion request
 * reads and writes three keys by hand.
 */
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"

#include "MentorixKit/protocol/MXKDaemonState.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(MXKQuitMentorixdRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKSuppressDaemonNotificationsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchMentorixDaemonStateRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchMentorixDaemonStateResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKSetMentorixConfigurationRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKApplicationActivityAssertionRequest, KXTTaskRequest);

namespace {
// Shared by the decoding constructor and encodeWithCoder, so both directions use the same text.
// Changing one breaks exchange with a peer that still uses the old key.
constexpr const char* kKeepAliveTimeOutKey = "keepAliveTimeOut";
constexpr const char* kAssertionIdentifierKey = "assertionIdentifier";
constexpr const char* kApplicationPIDKey = "applicationPID";

// What a configuration may hold anywhere inside it.
const PFAllowedClasses& configurationClasses() {
  // Built once, on the first call, and returned by reference afterwards. PFError is added because
  // the plain value classes alone would not cover an error nested in a configuration.
  static const PFAllowedClasses classes = [] {
    PFAllowedClasses all = PFPlainValueClasses();
    all.push_back("PFError");
    return all;
  }();
  return classes;
}
}  // namespace


PF_FIELDS(MXKFetchMentorixDaemonStateResultObject, KXTTaskResultObject, PFOmitAbsent, PF_FIELD(daemonState))

PF_FIELDS(MXKSetMentorixConfigurationRequest, KXTTaskRequest, PFOmitAbsent,
          PF_FIELD(configurationsByType).allowing(configurationClasses))

// Hand-written: the assertion identifier is made on first use, so encoding
// goes through its getter.
MXKApplicationActivityAssertionRequest::MXKApplicationActivityAssertionRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      keepAliveTimeOut_(coder.decodeNumberForKey(kKeepAliveTimeOutKey).realValue().value_or(0)),
      applicationPID_(static_cast<std::int32_t>(coder.decodeNumberForKey(kApplicationPIDKey).integerValue().value_or(0))),
      assertionIdentifier_(coder.decodeUUIDForKey(kAssertionIdentifierKey)) {}

// The lock keeps two threads that read at the same time from each making an identifier and seeing
// different ones.
PFUUID MXKApplicationActivityAssertionRequest::assertionIdentifier() const {
  std::lock_guard lock(identifierMutex_);
  if (!assertionIdentifier_) assertionIdentifier_ = PFUUID::UUID();
  return *assertionIdentifier_;
}

void MXKApplicationActivityAssertionRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeValue(PFValue(keepAliveTimeOut_), kKeepAliveTimeOutKey);
  coder.encodeValue(PFValue(assertionIdentifier()), kAssertionIdentifierKey);
  // Widened to 64 bits for the coder and narrowed again on decoding, so every 32-bit process
  // identifier survives the round trip.
  coder.encodeValue(PFValue(static_cast<std::int64_t>(applicationPID_)), kApplicationPIDKey);
}

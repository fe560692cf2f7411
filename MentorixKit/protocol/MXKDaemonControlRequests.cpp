#include "MentorixKit/protocol/MXKDaemonControlRequests.h"

#include "MentorixKit/protocol/MXKDaemonState.h"
#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(MXKQuitMentorixdRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKSuppressDaemonNotificationsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchMentorixDaemonStateRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchMentorixDaemonStateResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKSetMentorixConfigurationRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKApplicationActivityAssertionRequest, KXTTaskRequest);

namespace {
constexpr const char* kDaemonStateKey = "daemonState";
constexpr const char* kConfigurationsByTypeKey = "configurationsByType";
constexpr const char* kKeepAliveTimeOutKey = "keepAliveTimeOut";
constexpr const char* kAssertionIdentifierKey = "assertionIdentifier";
constexpr const char* kApplicationPIDKey = "applicationPID";

// What a configuration may hold anywhere inside it.
const PFAllowedClasses& configurationClasses() {
  static const PFAllowedClasses classes = [] {
    PFAllowedClasses all = PFPlainValueClasses();
    all.push_back("PFError");
    return all;
  }();
  return classes;
}
}  // namespace

void MXKQuitMentorixdRequest::encodeWithCoder(PFCoder& coder) const { KXTTaskRequest::encodeWithCoder(coder); }

void MXKSuppressDaemonNotificationsRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
}

void MXKFetchMentorixDaemonStateRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
}

MXKFetchMentorixDaemonStateResultObject::MXKFetchMentorixDaemonStateResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder), daemonState_(coder.decodeObjectOfClass<MXKDaemonState>(kDaemonStateKey)) {}

void MXKFetchMentorixDaemonStateResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  if (daemonState_) coder.encodeObject(daemonState_, kDaemonStateKey);
}

MXKSetMentorixConfigurationRequest::MXKSetMentorixConfigurationRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      configurationsByType_(coder.decodeDictionaryOfClasses(configurationClasses(), kConfigurationsByTypeKey)) {}

void MXKSetMentorixConfigurationRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  if (configurationsByType_) coder.encodeValue(PFValue(*configurationsByType_), kConfigurationsByTypeKey);
}

MXKApplicationActivityAssertionRequest::MXKApplicationActivityAssertionRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      keepAliveTimeOut_(coder.decodeNumberForKey(kKeepAliveTimeOutKey).realValue().value_or(0)),
      applicationPID_(static_cast<std::int32_t>(coder.decodeNumberForKey(kApplicationPIDKey).integerValue().value_or(0))),
      assertionIdentifier_(coder.decodeUUIDForKey(kAssertionIdentifierKey)) {}

PFUUID MXKApplicationActivityAssertionRequest::assertionIdentifier() const {
  std::lock_guard lock(identifierMutex_);
  if (!assertionIdentifier_) assertionIdentifier_ = PFUUID::UUID();
  return *assertionIdentifier_;
}

void MXKApplicationActivityAssertionRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeValue(PFValue(keepAliveTimeOut_), kKeepAliveTimeOutKey);
  coder.encodeValue(PFValue(assertionIdentifier()), kAssertionIdentifierKey);
  coder.encodeValue(PFValue(static_cast<std::int64_t>(applicationPID_)), kApplicationPIDKey);
}

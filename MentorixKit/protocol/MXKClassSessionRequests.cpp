#include "MentorixKit/protocol/MXKClassSessionRequests.h"

#include "MentorixKit/protocol/MXKPayloadCoding.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKFetchDevicesRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchStudentDevicePairsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchStudentDevicePairsResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKDisconnectDeviceRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKBrowseForNearbyDevicesRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKRemoteInviteRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKCreateCourseInvitationRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKBroadcastCourseInvitationRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKBeamcastClassInfoForInvitationSessionRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKExternalDisplayClassInfoForInvitationSessionRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKAddTemporaryClassMembersRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKAddTemporaryClassMembersResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKRemoveTemporaryClassMembersRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchClassSessionActivityRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchStudentEventLogRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchEventLogStoreInfoRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchEventLogStoreInfoResultObject, KXTTaskResultObject);

using namespace MXKPayloadCoding;

namespace {
FWFControlGroupIdentifierRef decodeIdentifier(PFCoder& coder, std::string_view key) {
  return coder.decodeObjectOfClass<FWFControlGroupIdentifier>(key);
}

const PFAllowedClasses& storeInfoClasses() {
  static const PFAllowedClasses classes = [] {
    PFAllowedClasses c = PFPlainValueClasses();
    c.emplace_back("PFError");
    return c;
  }();
  return classes;
}
}  // namespace

MXKFetchDevicesRequest::MXKFetchDevicesRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  deviceIdentifiers_ = decodeStringArray(coder, "deviceIdentifiers");
}

void MXKFetchDevicesRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeStringArray(coder, deviceIdentifiers_, "deviceIdentifiers");
}

MXKFetchStudentDevicePairsRequest::MXKFetchStudentDevicePairsRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
}

void MXKFetchStudentDevicePairsRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
}

MXKFetchStudentDevicePairsResultObject::MXKFetchStudentDevicePairsResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder) {
  studentDeviceIdentifiers_ = decodeObjectArray<MXKStudentDevicePairIdentifier>(coder, "studentDeviceIdentifiers");
}

void MXKFetchStudentDevicePairsResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  encodeObjectArray(coder, studentDeviceIdentifiers_, "studentDeviceIdentifiers");
}

MXKDisconnectDeviceRequest::MXKDisconnectDeviceRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  deviceIdentifier_ = coder.decodeStringForKey("deviceIdentifier");
}

void MXKDisconnectDeviceRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeString(coder, deviceIdentifier_, "deviceIdentifier");
}

MXKRemoteInviteRequest::MXKRemoteInviteRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  studentVorelID_ = coder.decodeStringForKey("studentVorelID");
}

void MXKRemoteInviteRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeString(coder, studentVorelID_, "studentVorelID");
}

MXKCreateCourseInvitationRequest::MXKCreateCourseInvitationRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  groupIdentifier_ = decodeIdentifier(coder, "groupIdentifier");
}

void MXKCreateCourseInvitationRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(groupIdentifier_, "groupIdentifier");
}

MXKBroadcastCourseInvitationRequest::MXKBroadcastCourseInvitationRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  pin_ = coder.decodeStringForKey("pin");
  autoEnrollStudents_ = decodeBool(coder, "autoEnrollStudents");
}

std::string MXKBroadcastCourseInvitationRequest::description() const {
  return PFFormat("<%@: %p; pin=%@, autoEnrollStudents=%@>", className(), static_cast<const void*>(this),
                  pin_ ? "<private>" : "(null)", autoEnrollStudents_ ? "YES" : "NO");
}

void MXKBroadcastCourseInvitationRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeString(coder, pin_, "pin");
  encodeBool(coder, autoEnrollStudents_, "autoEnrollStudents");
}

MXKBeamcastClassInfoForInvitationSessionRequest::MXKBeamcastClassInfoForInvitationSessionRequest(PFCoder& coder)
    : KXTTaskRequest(coder) {
  routeUID_ = coder.decodeStringForKey("routeUID");
}

void MXKBeamcastClassInfoForInvitationSessionRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeString(coder, routeUID_, "routeUID");
}

MXKExternalDisplayClassInfoForInvitationSessionRequest::MXKExternalDisplayClassInfoForInvitationSessionRequest(
    PFCoder& coder)
    : KXTTaskRequest(coder) {
  screenIdentifier_ = coder.decodeStringForKey("screenIdentifier");
}

void MXKExternalDisplayClassInfoForInvitationSessionRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  encodeString(coder, screenIdentifier_, "screenIdentifier");
}

MXKAddTemporaryClassMembersRequest::MXKAddTemporaryClassMembersRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
  studentDevicePairIdentifiers_ =
      decodeObjectArray<MXKStudentDevicePairIdentifier>(coder, "studentDevicePairIdentifiers");
}

void MXKAddTemporaryClassMembersRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  encodeObjectArray(coder, studentDevicePairIdentifiers_, "studentDevicePairIdentifiers");
}

MXKAddTemporaryClassMembersResultObject::MXKAddTemporaryClassMembersResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder) {
  taskProgressByStudentDevicePairIdentifier_ =
      decodeObjectKeyedDictionary<MXKStudentDevicePairIdentifier, KXTTaskProgress>(
          coder, "taskProgressByStudentDevicePairIdentifier");
}

void MXKAddTemporaryClassMembersResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  encodeObjectKeyedDictionary(coder, taskProgressByStudentDevicePairIdentifier_,
                              "taskProgressByStudentDevicePairIdentifier");
}

MXKRemoveTemporaryClassMembersRequest::MXKRemoveTemporaryClassMembersRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
  studentDevicePairIdentifiers_ =
      decodeObjectArray<MXKStudentDevicePairIdentifier>(coder, "studentDevicePairIdentifiers");
}

void MXKRemoveTemporaryClassMembersRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  encodeObjectArray(coder, studentDevicePairIdentifiers_, "studentDevicePairIdentifiers");
}

MXKFetchClassSessionActivityRequest::MXKFetchClassSessionActivityRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
}

void MXKFetchClassSessionActivityRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
}

MXKFetchStudentEventLogRequest::MXKFetchStudentEventLogRequest(PFCoder& coder) : KXTTaskRequest(coder) {
  courseIdentifier_ = decodeIdentifier(coder, "courseIdentifier");
  pairIdentifier_ = coder.decodeObjectOfClass<MXKStudentDevicePairIdentifier>("pairIdentifier");
}

void MXKFetchStudentEventLogRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  coder.encodeObject(pairIdentifier_, "pairIdentifier");
}

MXKFetchEventLogStoreInfoResultObject::MXKFetchEventLogStoreInfoResultObject(PFCoder& coder)
    : KXTTaskResultObject(coder) {
  PFValue info = coder.decodeValueOfClasses(storeInfoClasses(), "info");
  if (coder.error() || info.isNull()) return;
  if (auto* dictionary = info.dictionaryValue()) info_ = std::move(*dictionary);
  else failMalformed(coder, "info", "a value that is not a dictionary");
}

void MXKFetchEventLogStoreInfoResultObject::encodeWithCoder(PFCoder& coder) const {
  KXTTaskResultObject::encodeWithCoder(coder);
  coder.encodeValue(info_ ? PFValue(*info_) : PFValue(), "info");
}

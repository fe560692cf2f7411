/*
 * Registers the class-session requests and result objects under their base classes and lists the
 * fields they are coded with. A request and its answer are tied by name: the request's
 * whitelistedClassForResultObject returns the result class as a string. A new payload property
 * therefore needs both its declaration in the header and an entry in the field list here.
 */
#include "MentorixKit/protocol/MXKClassSessionRequests.h"

#include "MentorixKit/protocol/MXKPayloadCoding.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKFetchDevicesRequest, KXTTaskRequest);
// The registered name has to stay equal to the string that MXKFetchDevicesRequest returns for its
// result class; the compiler does not check that the two agree.
PF_REGISTER_CLASS(MXKFetchDevicesResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKFetchStudentDevicePairsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchStudentDevicePairsResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKDisconnectDeviceRequest, KXTTaskRequest);
// Registered like the others but without a field list below, since its coder constructor only
// calls the base. MXKFetchEventLogStoreInfoRequest is built the same way.
PF_REGISTER_CLASS(MXKBrowseForNearbyDevicesRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKRemoteInviteRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKCreateCourseInvitationRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKBroadcastCourseInvitationRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKBeamcastClassInfoForInvitationSessionRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKExternalDisplayClassInfoForInvitationSessionRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKAddTemporaryClassMembersRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKAddTemporaryClassMembersResultObject, KXTTaskResultObject);
// Unlike the add request, the removal names no result class of its own, so no result object is
// registered beside it.
PF_REGISTER_CLASS(MXKRemoveTemporaryClassMembersRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchClassSessionActivityRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchStudentEventLogRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchEventLogStoreInfoRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchEventLogStoreInfoResultObject, KXTTaskResultObject);

PF_FIELDS(MXKFetchDevicesRequest, KXTTaskRequest, PF_FIELD(deviceIdentifiers))

PF_FIELDS(MXKFetchDevicesResultObject, KXTTaskResultObject, PF_FIELD(connectedDevices))

PF_FIELDS(MXKFetchStudentDevicePairsRequest, KXTTaskRequest, PF_FIELD(courseIdentifier))

PF_FIELDS(MXKFetchStudentDevicePairsResultObject, KXTTaskResultObject, PF_FIELD(studentDeviceIdentifiers))

PF_FIELDS(MXKDisconnectDeviceRequest, KXTTaskRequest, PF_FIELD(deviceIdentifier))

PF_FIELDS(MXKRemoteInviteRequest, KXTTaskRequest, PF_FIELD(studentVorelID))

PF_FIELDS(MXKCreateCourseInvitationRequest, KXTTaskRequest, PF_FIELD(groupIdentifier))

std::string MXKBroadcastCourseInvitationRequest::description() const {
  // The test is whether a PIN is set, not what it holds: an empty but set PIN also prints as
  // private, and only an absent one prints as null.
  return PFFormat("<%@: %p; pin=%@, autoEnrollStudents=%@>", className(), static_cast<const void*>(this),
                  pin_ ? "<private>" : "(null)", autoEnrollStudents_ ? "YES" : "NO");
}

// The PIN is a coded field like the other, so it does travel with the request; only the
// description hides it.
PF_FIELDS(MXKBroadcastCourseInvitationRequest, KXTTaskRequest, PF_FIELD(pin), PF_FIELD(autoEnrollStudents))

PF_FIELDS(MXKBeamcastClassInfoForInvitationSessionRequest, KXTTaskRequest, PF_FIELD(routeUID))

PF_FIELDS(MXKExternalDisplayClassInfoForInvitationSessionRequest, KXTTaskRequest, PF_FIELD(screenIdentifier))

PF_FIELDS(MXKAddTemporaryClassMembersRequest, KXTTaskRequest,
          PF_FIELD(courseIdentifier),
          PF_FIELD(studentDevicePairIdentifiers))

PF_FIELDS(MXKAddTemporaryClassMembersResultObject, KXTTaskResultObject,
          PF_FIELD(taskProgressByStudentDevicePairIdentifier))

PF_FIELDS(MXKRemoveTemporaryClassMembersRequest, KXTTaskRequest,
          PF_FIELD(courseIdentifier),
          PF_FIELD(studentDevicePairIdentifiers))

PF_FIELDS(MXKFetchClassSessionActivityRequest, KXTTaskRequest, PF_FIELD(courseIdentifier))

PF_FIELDS(MXKFetchStudentEventLogRequest, KXTTaskRequest, PF_FIELD(courseIdentifier), PF_FIELD(pairIdentifier))

PF_FIELDS(MXKFetchEventLogStoreInfoResultObject, KXTTaskResultObject, PF_FIELD(info).allowing(PFPlainValueAndErrorClasses))

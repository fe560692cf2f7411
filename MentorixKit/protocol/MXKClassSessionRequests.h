#pragma once
// Requests about connected devices, student-device pairs, invitations, the
// class session and event logs, with the result objects they answer.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "MentorixKit/protocol/MXKObjectKeyedDictionary.h"
#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTTaskProgress.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/lessonarykit/values/LSKDevice.h"

using MXKStudentDevicePairIdentifierList = std::optional<std::vector<MXKStudentDevicePairIdentifierRef>>;

class MXKFetchDevicesRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKStringList, deviceIdentifiers, DeviceIdentifiers)
 public:
  MXKFetchDevicesRequest() = default;
  PF_CODED_FIELDS(MXKFetchDevicesRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKFetchDevicesResultObject"; }
};

// The devices connected or authorizing, connected ones first (MXKDevice and
// its subclasses only).
class MXKFetchDevicesResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(std::optional<std::vector<MXKDeviceRef>>, connectedDevices, ConnectedDevices)
 public:
  MXKFetchDevicesResultObject() = default;
  PF_CODED_FIELDS(MXKFetchDevicesResultObject)
};

class MXKFetchStudentDevicePairsRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
 public:
  MXKFetchStudentDevicePairsRequest() = default;
  PF_CODED_FIELDS(MXKFetchStudentDevicePairsRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKFetchStudentDevicePairsResultObject"; }
};

class MXKFetchStudentDevicePairsResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(MXKStudentDevicePairIdentifierList, studentDeviceIdentifiers, StudentDeviceIdentifiers)
 public:
  MXKFetchStudentDevicePairsResultObject() = default;
  PF_CODED_FIELDS(MXKFetchStudentDevicePairsResultObject)
};

// Drops one device's connection.
class MXKDisconnectDeviceRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, deviceIdentifier, DeviceIdentifier)
 public:
  MXKDisconnectDeviceRequest() = default;
  PF_CODED_FIELDS(MXKDisconnectDeviceRequest)
};

// No fields; written and read by its base alone.
class MXKBrowseForNearbyDevicesRequest : public KXTTaskRequest {
 public:
  MXKBrowseForNearbyDevicesRequest() = default;
  explicit MXKBrowseForNearbyDevicesRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
};

// Invites one student by account identifier.
class MXKRemoteInviteRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, studentVorelID, StudentVorelID)
 public:
  MXKRemoteInviteRequest() = default;
  PF_CODED_FIELDS(MXKRemoteInviteRequest)
};

class MXKCreateCourseInvitationRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, groupIdentifier, GroupIdentifier)
 public:
  MXKCreateCourseInvitationRequest() = default;
  PF_CODED_FIELDS(MXKCreateCourseInvitationRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKCreateCourseInvitationResultObject"; }
};

// Broadcasts the course invitation under a PIN until the operation is
// cancelled. The PIN is a secret: the description never shows it.
class MXKBroadcastCourseInvitationRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, pin, Pin)
  MXK_PAYLOAD_PROPERTY(bool, autoEnrollStudents, AutoEnrollStudents)
 public:
  MXKBroadcastCourseInvitationRequest() = default;
  PF_CODED_FIELDS(MXKBroadcastCourseInvitationRequest)
  std::string description() const override;
};

// Shows the class invitation on a screen-casting route; no route stops it.
class MXKBeamcastClassInfoForInvitationSessionRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, routeUID, RouteUID)
 public:
  MXKBeamcastClassInfoForInvitationSessionRequest() = default;
  PF_CODED_FIELDS(MXKBeamcastClassInfoForInvitationSessionRequest)
};

// Shows the class invitation on an external display; no display stops it.
class MXKExternalDisplayClassInfoForInvitationSessionRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, screenIdentifier, ScreenIdentifier)
 public:
  MXKExternalDisplayClassInfoForInvitationSessionRequest() = default;
  PF_CODED_FIELDS(MXKExternalDisplayClassInfoForInvitationSessionRequest)
};

// Adds student-device pairs to a course as temporary class members. The
// daemon serves no operation for it.
class MXKAddTemporaryClassMembersRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(MXKStudentDevicePairIdentifierList, studentDevicePairIdentifiers, StudentDevicePairIdentifiers)
 public:
  MXKAddTemporaryClassMembersRequest() = default;
  PF_CODED_FIELDS(MXKAddTemporaryClassMembersRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKAddTemporaryClassMembersResultObject"; }
};

// The per-pair outcome of an add-temporary-members request.
class MXKAddTemporaryClassMembersResultObject : public KXTTaskResultObject {
 public:
  using ProgressDictionary = MXKObjectKeyedDictionary<MXKStudentDevicePairIdentifier, KXTTaskProgress>;
  MXK_PAYLOAD_PROPERTY(std::optional<ProgressDictionary>, taskProgressByStudentDevicePairIdentifier,
                       TaskProgressByStudentDevicePairIdentifier)
 public:
  MXKAddTemporaryClassMembersResultObject() = default;
  PF_CODED_FIELDS(MXKAddTemporaryClassMembersResultObject)
};

// The reverse of the add request; the daemon serves no operation for it either.
class MXKRemoveTemporaryClassMembersRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(MXKStudentDevicePairIdentifierList, studentDevicePairIdentifiers, StudentDevicePairIdentifiers)
 public:
  MXKRemoveTemporaryClassMembersRequest() = default;
  PF_CODED_FIELDS(MXKRemoveTemporaryClassMembersRequest)
};

// The class-session summary of a course.
class MXKFetchClassSessionActivityRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
 public:
  MXKFetchClassSessionActivityRequest() = default;
  PF_CODED_FIELDS(MXKFetchClassSessionActivityRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKFetchClassSessionActivityResultObject"; }
};

// One pair's event log in a course.
class MXKFetchStudentEventLogRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(FWFControlGroupIdentifierRef, courseIdentifier, CourseIdentifier)
  MXK_PAYLOAD_PROPERTY(MXKStudentDevicePairIdentifierRef, pairIdentifier, PairIdentifier)
 public:
  MXKFetchStudentEventLogRequest() = default;
  PF_CODED_FIELDS(MXKFetchStudentEventLogRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKFetchStudentEventLogResultObject"; }
};

class MXKFetchEventLogStoreInfoRequest : public KXTTaskRequest {
 public:
  MXKFetchEventLogStoreInfoRequest() = default;
  explicit MXKFetchEventLogStoreInfoRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  std::string whitelistedClassForResultObject() const override { return "MXKFetchEventLogStoreInfoResultObject"; }
};

// Diagnostic information about the event-log store: property-list-like
// values (dictionaries, arrays, sets, numbers, strings, data, dates, errors,
// URLs, UUIDs, null) at any depth.
class MXKFetchEventLogStoreInfoResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(std::optional<PFValue::Dictionary>, info, Info)
 public:
  MXKFetchEventLogStoreInfoResultObject() = default;
  PF_CODED_FIELDS(MXKFetchEventLogStoreInfoResultObject)
};

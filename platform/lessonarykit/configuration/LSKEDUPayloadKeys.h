#pragma once
// Keys of the education configuration-profile payload (the teacher's
// organization, identity, classes, people and device groups) and of the
// ad hoc configuration's student entries.

// Payload level.
inline constexpr const char* kLSKEDUOrganizationUUIDKey = "OrganizationUUID";
inline constexpr const char* kLSKEDUSingleUserIdentifierKey = "LeaderIdentifier";
inline constexpr const char* kLSKEDUPayloadCertificatePersistentIDKey = "LeaderCertificatePersistentID";
inline constexpr const char* kLSKEDUPayloadMemberCertificateAnchorPersistentIDKey = "MemberAnchorCertificatePersistentIDs";
inline constexpr const char* kLSKEDUPayloadCertificateUUIDKey = "LeaderPayloadCertificateUUID";
inline constexpr const char* kLSKEDUGroupsKey = "Groups";
inline constexpr const char* kLSKEDUUsersKey = "Users";
inline constexpr const char* kLSKEDUDeviceGroupsKey = "DeviceGroups";

// One group (class).
inline constexpr const char* kLSKEDUGroupBeaconIDKey = "BeaconID";
inline constexpr const char* kLSKEDUGroupNameKey = "Name";
inline constexpr const char* kLSKEDUGroupDescriptionKey = "Description";
inline constexpr const char* kLSKEDUGroupImageURLKey = "ImageURL";
inline constexpr const char* kLSKEDUGroupLeaderIdentifiersKey = "LeaderIdentifiers";
inline constexpr const char* kLSKEDUGroupMemberIdentifiersKey = "MemberIdentifiers";
inline constexpr const char* kLSKEDUGroupDeviceGroupIdentifiersKey = "DeviceGroupIdentifiers";

// One user.
inline constexpr const char* kLSKEDUUserIdentifierKey = "Identifier";
inline constexpr const char* kLSKEDUUserNameKey = "Name";
inline constexpr const char* kLSKEDUUserGivenNameKey = "GivenName";
inline constexpr const char* kLSKEDUUserFamilyNameKey = "FamilyName";
inline constexpr const char* kLSKEDUUserPhoneticGivenNameKey = "PhoneticGivenName";
inline constexpr const char* kLSKEDUUserPhoneticFamilyNameKey = "PhoneticFamilyName";
inline constexpr const char* kLSKEDUUserImageURLKey = "ImageURL";
inline constexpr const char* kLSKEDUUserVorelIDKey = "VorelID";
inline constexpr const char* kLSKEDUUserPasscodeType = "PasscodeType";

// One device group.
inline constexpr const char* kLSKEDUDeviceGroupIdentifierKey = "Identifier";
inline constexpr const char* kLSKEDUDeviceGroupNameKey = "Name";
inline constexpr const char* kLSKEDUDeviceGroupMemberSerialNumbersKey = "SerialNumbers";

// Student entries of an ad hoc configuration.
inline constexpr const char* kLSKAdHocConfigurationStudentDisplayNameKey = "DisplayName";
inline constexpr const char* kLSKAdHocConfigurationStudentGivenNameKey = "FirstName";
inline constexpr const char* kLSKAdHocConfigurationStudentFamilyNameKey = "LastName";
inline constexpr const char* kLSKAdHocConfigurationStudentImageIdentifierKey = "ImageIdentifier";
// The student's picture (data) in the student information of an invitation answer.
inline constexpr const char* kLSKAdHocConfigurationStudentImageDataKey = "ImageData";

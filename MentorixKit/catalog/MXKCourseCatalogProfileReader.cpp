// Reading an education configuration-profile payload into a catalog and its
// courses. The payload is outside input: every value of an unexpected kind
// is error 6 naming its key, never an assertion.

#include <algorithm>
#include <cctype>

#include "MentorixKit/catalog/MXKConfigurationError.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseCatalog.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/lessonarykit/LSKEDUPayloadKeys.h"
#include "platform/lessonarykit/LSKKeychain.h"

namespace {

// A list of strings, absent giving an empty list; nothing for another kind.
std::optional<std::vector<std::string>> stringList(const PFValue& value) {
  // Callers can tell the two empty outcomes apart: an engaged but empty list is acceptable, while
  // nullopt makes them refuse the group.
  if (value.isNull()) return std::vector<std::string>();
  const PFValue::Array* array = value.arrayValue();
  if (!array) return std::nullopt;
  std::vector<std::string> strings;
  strings.reserve(array->size());
  for (const PFValue& member : *array) {
    // One odd member rejects the list: "a", 5 gives nothing rather than just "a", so a course is
    // not built with some of its people silently missing.
    if (!member.isString()) return std::nullopt;
    strings.push_back(*member.stringValue());
  }
  return strings;
}

// The beacon value as a number: absent counts as 0, a string of digits as
// its number, anything else as nothing.
std::optional<std::int64_t> beaconValue(const PFValue& value) {
  // The 0 is not a usable beacon: it lies below the lower bound of 1 checked in
  // MXKCourse::initWithDictionary, so a group without the key is refused there.
  if (value.isNull()) return 0;
  // Returned without a range check, negative numbers included; the caller applies the bounds.
  if (auto integer = value.integerValue()) return integer;
  if (const std::string* text = value.stringValue()) {
    // At most six digits keep the number at 999999 or below, so stoll can neither overflow nor
    // throw. "001234" gives 1234, "70000" passes here and is refused by the caller's range check,
    // and "-5", " 5" and the seven characters of "0000042" give nothing. The lambda takes unsigned
    // char because isdigit is undefined for negative values.
    if (text->empty() || text->size() > 6 ||
        !std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isdigit(c); })) {
      return std::nullopt;
    }
    return std::stoll(*text);
  }
  return std::nullopt;
}

// Works byte by byte on its own copy, so the caller's text stays as it was. The unsigned char
// parameter keeps bytes above 127 from reaching tolower as negative numbers, which would be
// undefined.
std::string lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A value of another kind is treated like an absent one, so the fields read through this helper
// cannot make the load fail.
std::optional<std::string> optionalString(const PFValue& value) {
  const std::string* s = value.stringValue();
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

}  // namespace

// Checks the required values first and fills the fields only when they have passed, so a failure
// leaves nothing to undo. Beacon and name must be present; the three identifier lists may be
// absent but not malformed; description, image URL and private identity are dropped when they are
// of the wrong kind. Each error names the key at fault and carries the whole group.
std::shared_ptr<MXKCourse> MXKCourse::initWithDictionary(const PFValue& group, const PFUUID& organizationUUID,
                                                         const ProfileOptions& options, PFErrorRef* error) {
  // An assertion, not an error, because the caller has to check this beforehand; the catalog's
  // group loop does so for every group.
  PF_PARAMETER_ASSERT(group.isDictionary());
  auto beacon = beaconValue(group[kLSKEDUGroupBeaconIDKey]);
  // The upper bound makes the later cast to a 16-bit number exact: 65535 fits, while 65536 would
  // wrap to 0. The empty test has to stand first, since the comparisons dereference the value.
  if (!beacon || *beacon < 1 || *beacon > 65535) {
    MXKSetError(error, MXKInvalidConfigurationError(kLSKEDUGroupBeaconIDKey, group));
    return nullptr;
  }
  // The name must be text, but its content is not checked, so an empty name is accepted.
  const std::string* name = group[kLSKEDUGroupNameKey].stringValue();
  if (!name) {
    MXKSetError(error, MXKInvalidConfigurationError(kLSKEDUGroupNameKey, group));
    return nullptr;
  }
  // With the key absent this is an empty list, so the course is built with no leaders, and the
  // catalog's leader filter then skips it.
  auto leaders = stringList(group[kLSKEDUGroupLeaderIdentifiersKey]);
  if (!leaders) {
    MXKSetError(error, MXKInvalidConfigurationError(kLSKEDUGroupLeaderIdentifiersKey, group));
    return nullptr;
  }
  auto members = stringList(group[kLSKEDUGroupMemberIdentifiersKey]);
  if (!members) {
    MXKSetError(error, MXKInvalidConfigurationError(kLSKEDUGroupMemberIdentifiersKey, group));
    return nullptr;
  }
  auto deviceGroups = stringList(group[kLSKEDUGroupDeviceGroupIdentifiersKey]);
  if (!deviceGroups) {
    MXKSetError(error, MXKInvalidConfigurationError(kLSKEDUGroupDeviceGroupIdentifiersKey, group));
    return nullptr;
  }
  std::shared_ptr<MXKPrivateIdentity> privateIdentity;
  // Stays null when the entry is absent or not a dictionary; neither makes the course fail.
  if (const auto* identity = group["PrivateIdentity"].dictionaryValue()) {
    privateIdentity = MXKPrivateIdentity::instanceFromDictionary(*identity);
  }

  Fields fields;
  // The identifier joins the organization's UUID and the beacon number, so within one organization
  // two courses clash exactly when their beacons are equal. The catalog relies on this for its
  // duplicate check.
  fields.identifier = std::make_shared<FWFControlGroupIdentifier>(organizationUUID, static_cast<std::uint16_t>(*beacon));
  fields.name = *name;
  fields.description = optionalString(group[kLSKEDUGroupDescriptionKey]);
  fields.imageURL = optionalString(group[kLSKEDUGroupImageURLKey]);
  // The lists are moved out of their optionals, so they must not be read again after this point.
  fields.mentorixIdentifiers = std::move(leaders);
  fields.studentIdentifiers = std::move(members);
  fields.deviceGroupIdentifiers = std::move(deviceGroups);
  // The background and the mascot are not taken from the group: each course starts with a default,
  // and the mascot default depends on whether the mascot may be changed.
  fields.backgroundName = MXKCourseBackground::defaultBackground()->backgroundName();
  fields.mascotImageName = options.mascotModifiable ? MXKCourseMascot::defaultMascot()->imageName()
                                                    : MXKCourseMascot::defaultImmutableMascot()->imageName();
  fields.modifiable = options.modifiable;
  fields.studentAddType = options.studentAddType;
  fields.canExpireStudents = options.canExpireStudents;
  fields.subtitleModifiable = options.subtitleModifiable;
  fields.backgroundModifiable = options.backgroundModifiable;
  fields.mascotModifiable = options.mascotModifiable;
  fields.locationModifiable = options.locationModifiable;
  fields.sharedSlatexFeaturesSupported = options.sharedSlatexFeaturesSupported;
  fields.loggingPrefix = options.loggingPrefix;
  fields.privateIdentity = std::move(privateIdentity);
  fields.remoteConnectable = options.remoteConnectable;
  return std::make_shared<MXKCourse>(std::move(fields));
}

// Builds the catalog in an order in which each step relies on the ones before it: organization
// UUID, own identifier and certificate IDs, teacher identity, courses, users, device groups. The
// UUID goes into every course identifier, and the own identifier decides which courses are kept.
// The first failure ends the load with null and its error, so a returned catalog has passed every
// step.
std::shared_ptr<MXKCourseCatalog> MXKCourseCatalog::initWithDictionary(const PFValue* payload,
                                                                       const ProfileOptions& options,
                                                                       PFErrorRef* error) {
  auto fail = [&](PFErrorRef e) -> std::shared_ptr<MXKCourseCatalog> {
    MXKSetError(error, std::move(e));
    return nullptr;
  };
  // The pointer is tested before the value, so a null payload is never dereferenced.
  if (!payload || payload->isNull()) return fail(MXKError(MXKErrorCodeNoConfiguration));
  if (!payload->isDictionary()) return fail(MXKInvalidConfigurationError("", *payload));

  const PFValue& organization = (*payload)[kLSKEDUOrganizationUUIDKey];
  std::optional<PFUUID> uuid;
  if (const std::string* text = organization.stringValue()) uuid = PFUUID::fromString(*text);
  if (!uuid) {
    // A missing UUID is reported with an empty text in place of the null value, and any other bad
    // value is reported as it was found.
    return fail(MXKInvalidConfigurationError(kLSKEDUOrganizationUUIDKey,
                                             organization.isNull() ? PFValue("") : organization));
  }

  // Created before the checks are finished because the identity lookup below uses the catalog's
  // own keychain.
  auto catalog = std::make_shared<MXKCourseCatalog>(*uuid, options.loggingPrefix);
  catalog->setModifiable(options.modifiable);
  catalog->mentorixIdentifier_ = optionalString((*payload)[kLSKEDUSingleUserIdentifierKey]);
  const PFValue& identityID = (*payload)[kLSKEDUPayloadCertificatePersistentIDKey];
  // Stored before the identity is looked up; if the lookup fails, the catalog is dropped together
  // with the ID.
  if (const PFData* d = identityID.dataValue()) catalog->mentorixIdentityPersistentID_ = *d;
  if (const auto* anchors = (*payload)[kLSKEDUPayloadMemberCertificateAnchorPersistentIDKey].arrayValue()) {
    std::vector<PFData> ids;
    for (const PFValue& anchor : *anchors) {
      // Members of another kind are passed over, so the stored list can be shorter than the one in
      // the payload.
      if (const PFData* d = anchor.dataValue()) ids.push_back(*d);
    }
    catalog->studentCertificatePersistentIDs_ = std::move(ids);
  }

  // The teacher identity must be in the keychain, with a teacher certificate.
  const PFData* persistentID = identityID.dataValue();
  auto identity = persistentID ? catalog->keychain()->identityWithPersistentID(*persistentID) : nullptr;
  // An identity without a certificate is refused like a missing one, and this test lets the next
  // step read the certificate's names directly.
  if (!identity || !identity->certificate()) {
    return fail(MXKInvalidConfigurationError(kLSKEDUPayloadCertificateUUIDKey, *payload));
  }
  const auto& commonNames = identity->certificate()->commonNames();
  // The comparison ignores case and wants the prefix at the very start of the first common name:
  // "LEADER-3" is accepted, "Co-Leader" is not. A certificate without common names is refused by
  // the first half.
  if (commonNames.empty() || lowercased(commonNames.front()).rfind("leader", 0) != 0) {
    return fail(MXKError(MXKErrorCodeNotConfiguredAsTeacher));
  }

  const PFValue& groupsValue = (*payload)[kLSKEDUGroupsKey];
  const PFValue::Array* groups = groupsValue.arrayValue();
  // A missing list and one of another kind are both refused here, while an empty array passes and
  // is refused after the loop, with a different error.
  if (!groups) return fail(MXKInvalidConfigurationError(kLSKEDUGroupsKey, *payload));
  MXKCourse::ProfileOptions courseOptions;
  courseOptions.modifiable = options.modifiable;
  // Follows the modifiable option, so courses of a catalog that cannot be changed get 0.
  courseOptions.studentAddType = options.modifiable ? 1 : 0;
  courseOptions.canExpireStudents = true;
  courseOptions.subtitleModifiable = options.subtitleModifiable;
  courseOptions.backgroundModifiable = options.backgroundModifiable;
  courseOptions.mascotModifiable = options.mascotModifiable;
  courseOptions.locationModifiable = false;
  courseOptions.sharedSlatexFeaturesSupported = options.sharedSlatexFeaturesSupported;
  courseOptions.loggingPrefix = options.loggingPrefix;
  courseOptions.remoteConnectable = options.remoteConnectable;
  for (const PFValue& group : *groups) {
    if (!group.isDictionary()) return fail(MXKInvalidConfigurationError(kLSKEDUGroupsKey, groupsValue));
    PFErrorRef courseError;
    auto course = MXKCourse::initWithDictionary(group, *uuid, courseOptions, &courseError);
    // The course's own error is passed on unchanged, so the caller sees which key of the group was
    // wrong.
    if (!course) return fail(courseError);
    const auto& leaders = *course->mentorixIdentifiers();
    // Keeps the courses whose leaders include the catalog's own identifier. The comparison is
    // exact, so case matters here, unlike in the certificate test. Without an own identifier the
    // first half skips every course, and the dereference in the second is not reached.
    if (!catalog->mentorixIdentifier_ ||
        std::find(leaders.begin(), leaders.end(), *catalog->mentorixIdentifier_) == leaders.end()) {
      continue;
    }
    // Must come before the upsert, or the lookup would find the course itself. Courses skipped
    // above were not stored, so their beacons do not count as taken.
    if (catalog->courseWithIdentifier(*course->courseIdentifier())) {
      return fail(MXKErrorWithCodeAndUserInfo(
          MXKErrorCodeCourseIdentifierNotUnique,
          PFValue::Dictionary{{MXKInvalidParameterErrorKey,
                               PFValue(static_cast<std::int64_t>(course->courseIdentifier()->groupID()))}}));
    }
    catalog->upsertCourse(course);
  }
  // Holding a teacher certificate is not enough: at least one course must have been kept.
  if (catalog->coursesByIdentifier_.empty()) return fail(MXKError(MXKErrorCodeNotConfiguredAsTeacher));

  const PFValue& usersValue = (*payload)[kLSKEDUUsersKey];
  const PFValue::Array* users = usersValue.arrayValue();
  if (!users) {
    return fail(MXKInvalidConfigurationError(kLSKEDUUsersKey, usersValue.isNull() ? PFValue("") : usersValue));
  }
  // One bad user ends the load, even if no kept course lists that user.
  for (const PFValue& user : *users) {
    if (!user.isDictionary()) return fail(MXKInvalidConfigurationError(kLSKEDUUsersKey, usersValue));
    PFErrorRef studentError;
    auto student = MXKStudent::initWithDictionary(user, &studentError);
    if (!student) return fail(studentError);
    // Done before the student is stored, so the catalog receives it with its display name settled.
    student->clobberDisplayNameWithGeneratedDisplayNameIfNeeded();
    // Covers the whole users list: the first holder of an identifier is stored, and a second one
    // fails the load with that identifier in the error.
    if (catalog->studentWithIdentifier(student->studentIdentifier())) {
      return fail(MXKErrorWithCodeAndUserInfo(
          MXKErrorCodeStudentIdentifierNotUnique,
          PFValue::Dictionary{{MXKInvalidParameterErrorKey, PFValue(student->studentIdentifier())}}));
    }
    // Users carry no say in this themselves here: the flag comes from the same option as the
    // catalog's and the courses'.
    student->setModifiable(options.modifiable);
    catalog->upsertStudent(student);
  }

  const PFValue& deviceGroupsValue = (*payload)[kLSKEDUDeviceGroupsKey];
  // Null is the one value passed over. An empty array is accepted too, but text, for example, is
  // refused.
  if (!deviceGroupsValue.isNull()) {
    const PFValue::Array* deviceGroups = deviceGroupsValue.arrayValue();
    if (!deviceGroups) return fail(MXKInvalidConfigurationError(kLSKEDUDeviceGroupsKey, deviceGroupsValue));
    for (const PFValue& entry : *deviceGroups) {
      if (!entry.isDictionary()) return fail(MXKInvalidConfigurationError(kLSKEDUDeviceGroupsKey, deviceGroupsValue));
      PFErrorRef groupError;
      auto deviceGroup = MXKDeviceGroup::initWithDictionary(entry, &groupError);
      if (!deviceGroup) return fail(groupError);
      // Same order as for courses and users: look up first, then store, so that a repeated
      // identifier is reported instead of reaching the upsert.
      if (catalog->deviceGroupWithIdentifier(deviceGroup->identifier())) {
        return fail(MXKErrorWithCodeAndUserInfo(
            MXKErrorCodeDeviceGroupIdentifierNotUnique,
            PFValue::Dictionary{{MXKInvalidParameterErrorKey, PFValue(deviceGroup->identifier())}}));
      }
      catalog->upsertDeviceGroup(deviceGroup);
    }
  }
  // At this point the catalog has at least one course, but may have no students and no device
  // groups. Identifiers that courses list are not compared with the entries read, so a course can
  // name a student the catalog does not hold.
  return catalog;
}

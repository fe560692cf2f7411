// MXKCourseCatalog::initWithDictionary: a catalog read from an installed
// configuration profile's payload (its courses, groups, students and
// certificates); a value of the wrong kind is error 6.

#include "MentorixKit/catalog/MXKCourseCatalog.h"

#include <algorithm>

#include "MentorixKit/catalog/MXKCatalogCoding.h"
#include "MentorixKit/protocol/MXKConcreteCertificateValidator.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"
#include "MentorixKit/catalog/MXKProfilePayloadValues.h"
#include "MentorixKit/catalog/MXKConfigurationError.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "platform/lessonarykit/configuration/LSKEDUPayloadKeys.h"

// --- Reading an education configuration-profile payload ---

std::shared_ptr<MXKCourseCatalog> MXKCourseCatalog::initWithDictionary(const PFValue* payload,
                                                                       const ProfileOptions& options,
                                                                       PFErrorRef* error) {
  // Every refusal below goes through this helper, which stores the error for the caller and gives
  // null. The catalog under construction is held by a local pointer alone, so a failure at a late
  // step does not hand out a half-filled one.
  auto fail = [&](PFErrorRef e) -> std::shared_ptr<MXKCourseCatalog> {
    PFSetError(error, std::move(e));
    return nullptr;
  };
  // A null pointer and a null value both mean that there is no configuration, which callers can
  // tell from a configuration of the wrong shape, reported on the next line.
  if (!payload || payload->isNull()) return fail(MXKError(MXKErrorCodeNoConfiguration));
  if (!payload->isDictionary()) return fail(MXKInvalidConfigurationError("", *payload));

  const PFValue& organization = (*payload)[kLSKEDUOrganizationUUIDKey];
  std::optional<PFUUID> uuid;
  // Text that is not a UUID and a value that is not text both leave uuid empty, so the single test
  // below covers them.
  if (const std::string* text = organization.stringValue()) uuid = PFUUID::fromString(*text);
  if (!uuid) {
    return fail(MXKInvalidConfigurationError(kLSKEDUOrganizationUUIDKey,
                                             organization.isNull() ? PFValue("") : organization));
  }

  auto catalog = std::make_shared<MXKCourseCatalog>(*uuid, options.loggingPrefix);
  catalog->setModifiable(options.modifiable);
  // A missing identifier is not refused here, but it makes the group loop skip each course, so the
  // load then ends as not configured as teacher.
  catalog->mentorixIdentifier_ = mxk_profileOptionalString((*payload)[kLSKEDUSingleUserIdentifierKey]);
  const PFValue& identityID = (*payload)[kLSKEDUPayloadCertificatePersistentIDKey];
  if (const PFData* d = identityID.dataValue()) catalog->mentorixIdentityPersistentID_ = *d;
  // Read leniently: a value that is not an array is ignored, and members that are not data are
  // left out while the others are kept.
  if (const auto* anchors = (*payload)[kLSKEDUPayloadMemberCertificateAnchorPersistentIDKey].arrayValue()) {
    std::vector<PFData> ids;
    for (const PFValue& anchor : *anchors) {
      if (const PFData* d = anchor.dataValue()) ids.push_back(*d);
    }
    catalog->setStudentCertificatePersistentIDs(std::move(ids));
  }

  // The teacher identity must be in the keychain, with a teacher certificate.
  const PFData* persistentID = identityID.dataValue();
  // Without a persistent ID the keychain is not asked, and the null identity takes the same error
  // path as one the keychain does not have.
  auto identity = persistentID ? catalog->keychain()->identityWithPersistentID(*persistentID) : nullptr;
  if (!identity || !identity->certificate()) {
    return fail(MXKInvalidConfigurationError(kLSKEDUPayloadCertificateUUIDKey, *payload));
  }
  const auto& commonNames = identity->certificate()->commonNames();
  // rfind with position 0 can match only at the start, so this is a prefix test: "Leader 12"
  // passes after lowercasing, "Team Leader" does not. Only the first common name counts, and the
  // empty test must come first because front() needs an element.
  if (commonNames.empty() || mxk_profileLowercased(commonNames.front()).rfind("leader", 0) != 0) {
    return fail(MXKError(MXKErrorCodeNotConfiguredAsTeacher));
  }

  const PFValue& groupsValue = (*payload)[kLSKEDUGroupsKey];
  const PFValue::Array* groups = groupsValue.arrayValue();
  if (!groups) return fail(MXKInvalidConfigurationError(kLSKEDUGroupsKey, *payload));
  // One set of options serves every course of the payload. Expiring students is always on and
  // changing the location always off; the rest follows the caller's options.
  MXKCourse::ProfileOptions courseOptions;
  courseOptions.modifiable = options.modifiable;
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
    // Each group is parsed before its leaders are looked at, so a malformed group fails the whole
    // load even if it belongs to another leader.
    auto course = MXKCourse::initWithDictionary(group, *uuid, courseOptions, &courseError);
    if (!course) return fail(courseError);
    // Dereferenced without a test because a course built from a payload has its leader list set,
    // if only to an empty one.
    const auto& leaders = *course->mentorixIdentifiers();
    if (!catalog->mentorixIdentifier_ ||
        std::find(leaders.begin(), leaders.end(), *catalog->mentorixIdentifier_) == leaders.end()) {
      continue;
    }
    // Compares with the courses kept so far, after the leader filter. If two groups share beacon 7
    // and one has other leaders, the load succeeds; if both list this leader, it fails and the
    // error carries 7.
    if (catalog->courseWithIdentifier(*course->courseIdentifier())) {
      return fail(MXKErrorWithCodeAndUserInfo(
          MXKErrorCodeCourseIdentifierNotUnique,
          PFValue::Dictionary{{MXKInvalidParameterErrorKey,
                               PFValue(static_cast<std::int64_t>(course->courseIdentifier()->groupID()))}}));
    }
    catalog->upsertCourse(course);
  }
  // Reached with an empty groups array as well as with groups that all belong to other leaders.
  if (catalog->coursesByIdentifier_.empty()) return fail(MXKError(MXKErrorCodeNotConfiguredAsTeacher));

  const PFValue& usersValue = (*payload)[kLSKEDUUsersKey];
  const PFValue::Array* users = usersValue.arrayValue();
  // Unlike the device groups further down, the users list is required, though it may be empty.
  if (!users) {
    return fail(MXKInvalidConfigurationError(kLSKEDUUsersKey, usersValue.isNull() ? PFValue("") : usersValue));
  }
  for (const PFValue& user : *users) {
    if (!user.isDictionary()) return fail(MXKInvalidConfigurationError(kLSKEDUUsersKey, usersValue));
    PFErrorRef studentError;
    auto student = MXKStudent::initWithDictionary(user, &studentError);
    if (!student) return fail(studentError);
    student->clobberDisplayNameWithGeneratedDisplayNameIfNeeded();
    // Looked up before the upsert, which returns nothing and so could not report that two users
    // share an identifier. Users are not matched against the courses' member lists: one that no
    // course names is stored too.
    if (catalog->studentWithIdentifier(student->studentIdentifier())) {
      return fail(MXKErrorWithCodeAndUserInfo(
          MXKErrorCodeStudentIdentifierNotUnique,
          PFValue::Dictionary{{MXKInvalidParameterErrorKey, PFValue(student->studentIdentifier())}}));
    }
    student->setModifiable(options.modifiable);
    catalog->upsertStudent(student);
  }

  const PFValue& deviceGroupsValue = (*payload)[kLSKEDUDeviceGroupsKey];
  // Device groups are optional: an absent key leaves the catalog without them, while a present
  // value of another kind is refused.
  if (!deviceGroupsValue.isNull()) {
    const PFValue::Array* deviceGroups = deviceGroupsValue.arrayValue();
    if (!deviceGroups) return fail(MXKInvalidConfigurationError(kLSKEDUDeviceGroupsKey, deviceGroupsValue));
    for (const PFValue& entry : *deviceGroups) {
      if (!entry.isDictionary()) return fail(MXKInvalidConfigurationError(kLSKEDUDeviceGroupsKey, deviceGroupsValue));
      PFErrorRef groupError;
      auto deviceGroup = MXKDeviceGroup::initWithDictionary(entry, &groupError);
      if (!deviceGroup) return fail(groupError);
      // The first of two entries with one identifier is stored, and the second ends the load with
      // that identifier in the error.
      if (catalog->deviceGroupWithIdentifier(deviceGroup->identifier())) {
        return fail(MXKErrorWithCodeAndUserInfo(
            MXKErrorCodeDeviceGroupIdentifierNotUnique,
            PFValue::Dictionary{{MXKInvalidParameterErrorKey, PFValue(deviceGroup->identifier())}}));
      }
      catalog->upsertDeviceGroup(deviceGroup);
    }
  }
  return catalog;
}

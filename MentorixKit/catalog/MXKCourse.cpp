/*
 * Builds a course from ready fields, a bare identifier, a coded archive or a configuration-profile
 * group, and writes it back to an archive. Decoding fills gaps from values it has already settled,
 * so its order matters: modifiable comes first, then the logging prefix, then the flags that
 * default from either. The profile path checks its required entries before it fills in any field
 * and stops at the first bad one. Equality and hash both rest on the identifier alone.
 */
#include "MentorixKit/catalog/MXKCourse.h"

#include "MentorixKit/catalog/MXKCatalogCoding.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/protocol/MXKPrivateIdentity.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "MentorixKit/catalog/MXKProfilePayloadValues.h"
#include "MentorixKit/catalog/MXKConfigurationError.h"
#include "MentorixKit/catalog/MXKDeviceGroup.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/lessonarykit/configuration/LSKEDUPayloadKeys.h"
#include "platform/lessonarykit/keychain/LSKKeychain.h"

PF_REGISTER_CLASS(MXKCourse, PFObject);

MXKCourse::MXKCourse(Fields fields) : f_(std::move(fields)) {
  PF_ASSERT(f_.identifier != nullptr, "Invalid parameter not satisfying: %@", "identifier");
}

// Fields not set here keep the defaults of the struct. The name stays absent, so isValid() answers
// false until setCourseName supplies one, and studentAddType stays 0 although the course is
// modifiable.
MXKCourse::MXKCourse(FWFControlGroupIdentifierRef identifier, std::string loggingPrefix) {
  PF_ASSERT(identifier != nullptr, "Invalid parameter not satisfying: %@", "identifier");
  f_.identifier = std::move(identifier);
  // Present but empty, unlike the other two identifier lists, which stay absent.
  f_.studentIdentifiers = std::vector<std::string>();
  f_.backgroundName = MXKCourseBackground::defaultBackground()->backgroundName();
  f_.mascotImageName = MXKCourseMascot::defaultMascot()->imageName();
  f_.modifiable = true;
  f_.canExpireStudents = true;
  f_.subtitleModifiable = true;
  f_.backgroundModifiable = true;
  f_.mascotModifiable = true;
  f_.loggingPrefix = std::move(loggingPrefix);
}

// Unlike the other constructors this one does not assert on the identifier, so an archive without
// it yields a course whose identifier is null. The encoder, hash() and description() allow for
// that.
MXKCourse::MXKCourse(PFCoder& coder) {
  using namespace mxk_catalog_coding;
  f_.identifier = coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier");
  f_.name = coder.decodeStringForKey("courseName");
  f_.subtitle = coder.decodeStringForKey("courseSubtitle");
  f_.description = coder.decodeStringForKey("courseDescription");
  f_.imageURL = coder.decodeStringForKey("courseImageURL");
  f_.mentorixIdentifiers = decodeStrings(coder, "mentorixIdentifiers");
  f_.studentIdentifiers = decodeStrings(coder, "studentIdentifiers");
  f_.deviceGroupIdentifiers = decodeStrings(coder, "deviceGroupIdentifiers");
  f_.backgroundName = coder.decodeStringForKey("courseBackgroundName");
  f_.mascotImageName = coder.decodeStringForKey("courseMascotImageName");

  // Provisional, because the "managed" key further down can still overrule it. The optional flags
  // below are only read here; their fallbacks wait until modifiable and the prefix are final.
  f_.modifiable = decodeFlag(coder, "modifiable").value_or(false);
  std::optional<bool> subtitle = decodeFlag(coder, "subtitleModifiable");
  std::optional<bool> background = decodeFlag(coder, "backgroundModifiable");
  std::optional<bool> mascot = decodeFlag(coder, "mascotModifiable");
  std::optional<bool> sharedSlatex = decodeFlag(coder, "sharedSlatexFeaturesSupported");
  f_.beingRemoved = decodeFlag(coder, "beingRemoved").value_or(false);

  std::optional<std::string> prefix = coder.decodeStringForKey("loggingPrefix");
  f_.privateIdentity = coder.decodeObjectOfClass<MXKPrivateIdentity>("privateIdentity");
  f_.location = coder.decodeObjectOfClass<MXKLocation>("location");

  // When present, "managed" wins over "modifiable" and is its opposite: managed true gives
  // modifiable false. The encoder writes only "modifiable". This must stay above the add type, the
  // prefix and the shared-features flag, which all fall back on the final value.
  if (auto managed = decodeFlag(coder, "managed")) f_.modifiable = !*managed;
  // An archived image name replaces the background name read above, after translation to the name
  // of the matching background. The encoder writes only the background name.
  if (auto legacyImage = coder.decodeStringForKey("courseBackgroundImageName")) {
    f_.backgroundName = MXKCourseBackground::backgroundForImageName(*legacyImage)->backgroundName();
  }
  f_.canExpireStudents = decodeFlag(coder, "expireStudents").value_or(true);
  f_.transportCertificatesOverRelayon = decodeFlag(coder, "transportCertificatesOverRelayon").value_or(false);
  // Without a stored type, a modifiable course gets 1 and another gets 0. For example, an archive
  // holding just "managed" as false ends up modifiable, with add type 1, the "adhoc." prefix, a
  // modifiable subtitle and no shared features.
  f_.studentAddType = decodeInteger(coder, "studentAddType").value_or(f_.modifiable ? 1 : 0);
  // An absent key reads as true, whereas Fields starts this flag at false. A course built another
  // way therefore keeps false only because the encoder writes the flag explicitly.
  f_.allowNonVSMBackground = decodeFlag(coder, "allowNonVSMBackground").value_or(true);
  // Presence of the key decides, so a stored prefix is kept whatever modifiable says. The fallback
  // can give only the ad hoc or the managed prefix; "vsm." and "sample." have to come from the
  // archive.
  f_.loggingPrefix = prefix ? *prefix : (f_.modifiable ? MXKCourseAdHocLoggingPrefix : MXKCourseManagedLoggingPrefix);
  // Compares with the prefix settled on the line above, so the two must keep this order.
  f_.subtitleModifiable = subtitle.value_or(f_.loggingPrefix == MXKCourseAdHocLoggingPrefix);
  f_.mascotModifiable = mascot.value_or(true);
  f_.backgroundModifiable = background.value_or(true);
  f_.locationModifiable = decodeFlag(coder, "locationModifiable").value_or(false);
  f_.sharedSlatexFeaturesSupported = sharedSlatex.value_or(!f_.modifiable);
  // True by default only for a stored "vsm." prefix, since the fallback prefix is never that one.
  f_.remoteConnectable =
      decodeFlag(coder, "remoteConnectable").value_or(f_.loggingPrefix == MXKCourseVSMLoggingPrefix);
}

// Keys must match those the decoding constructor reads. Flags are written whether true or false,
// so the decoder's fallbacks apply only to archives that lack the key.
void MXKCourse::encodeWithCoder(PFCoder& coder) const {
  using namespace mxk_catalog_coding;
  if (f_.identifier) coder.encodeObject(f_.identifier, "courseIdentifier");
  encodeOptionalString(coder, f_.name, "courseName");
  encodeOptionalString(coder, f_.subtitle, "courseSubtitle");
  encodeOptionalString(coder, f_.description, "courseDescription");
  encodeOptionalString(coder, f_.imageURL, "courseImageURL");
  encodeOptionalStrings(coder, f_.mentorixIdentifiers, "mentorixIdentifiers");
  encodeOptionalStrings(coder, f_.studentIdentifiers, "studentIdentifiers");
  encodeOptionalStrings(coder, f_.deviceGroupIdentifiers, "deviceGroupIdentifiers");
  encodeOptionalString(coder, f_.backgroundName, "courseBackgroundName");
  encodeOptionalString(coder, f_.mascotImageName, "courseMascotImageName");
  encodeNumber(coder, PFValue(f_.modifiable), "modifiable");
  encodeNumber(coder, PFValue(f_.subtitleModifiable), "subtitleModifiable");
  encodeNumber(coder, PFValue(f_.backgroundModifiable), "backgroundModifiable");
  encodeNumber(coder, PFValue(f_.mascotModifiable), "mascotModifiable");
  encodeNumber(coder, PFValue(f_.sharedSlatexFeaturesSupported), "sharedSlatexFeaturesSupported");
  encodeNumber(coder, PFValue(f_.beingRemoved), "beingRemoved");
  // Written without a condition so that decoding need not derive the prefix. Otherwise an
  // unmodifiable course with "vsm." would come back with the managed prefix, and its log lines and
  // derived defaults would change.
  coder.encodeValue(PFValue(f_.loggingPrefix), "loggingPrefix");
  if (f_.privateIdentity) coder.encodeObject(f_.privateIdentity, "privateIdentity");
  encodeNumber(coder, PFValue(f_.canExpireStudents), "expireStudents");
  encodeNumber(coder, PFValue(f_.transportCertificatesOverRelayon), "transportCertificatesOverRelayon");
  encodeNumber(coder, PFValue(f_.studentAddType), "studentAddType");
  encodeNumber(coder, PFValue(f_.locationModifiable), "locationModifiable");
  if (f_.location) coder.encodeObject(f_.location, "location");
  encodeNumber(coder, PFValue(f_.allowNonVSMBackground), "allowNonVSMBackground");
  encodeNumber(coder, PFValue(f_.remoteConnectable), "remoteConnectable");
}

// An absent name and an empty one both fail. The identifier is not looked at.
bool MXKCourse::isValid() const { return f_.name && !f_.name->empty(); }

std::shared_ptr<MXKCourse> MXKCourse::copy() const {
  // Every field, the stored-only background flag included: a copy that lost
  // it would silently change what the next save writes.
  return std::make_shared<MXKCourse>(f_);
}

// Name, roster and flags play no part, so an edited copy still equals its source. Equality cannot
// be used to detect a change.
bool MXKCourse::isEqualToCourse(const MXKCourse& other) const {
  return PFObjectsEqual(f_.identifier.get(), other.f_.identifier.get());
}

bool MXKCourse::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* course = dynamic_cast<const MXKCourse*>(&other);
  return course && isEqualToCourse(*course);
}

// Uses the same field as equality, so equal courses hash alike. Replacing the identifier changes
// the hash, so do not do that while the course is a key in a hashed container.
std::size_t MXKCourse::hash() const { return f_.identifier ? f_.identifier->hash() : 0; }

// The count reads 0 for an absent student list as well as for an empty one.
std::string MXKCourse::description() const {
  return PFFormat("%@ (identifier: %@, name: %@, enrolledStudentCount: %@)", PFObject::description(),
                  f_.identifier ? f_.identifier->stringValue() : std::string("(null)"),
                  f_.name.value_or("(null)"),
                  std::to_string(f_.studentIdentifiers ? f_.studentIdentifiers->size() : 0));
}

// --- Reading an education configuration-profile payload ---

std::shared_ptr<MXKCourse> MXKCourse::initWithDictionary(const PFValue& group, const PFUUID& organizationUUID,
                                                         const ProfileOptions& options, PFErrorRef* error) {
  // A group that is not a dictionary is a caller's mistake and is asserted, not reported through
  // the error.
  PF_PARAMETER_ASSERT(group.isDictionary());
  auto beacon = mxk_profileBeaconValue(group[kLSKEDUGroupBeaconIDKey]);
  // The beacon has to fit the 16-bit identifier built below, and 0 is refused: 1 and 65535 pass, 0
  // and 65536 fail. The error carries the whole group, not just the bad entry.
  if (!beacon || *beacon < 1 || *beacon > 65535) {
    PFSetError(error, MXKInvalidConfigurationError(kLSKEDUGroupBeaconIDKey, group));
    return nullptr;
  }
  // Only the type is checked, so an empty string is accepted here even though isValid() then
  // answers false.
  const std::string* name = group[kLSKEDUGroupNameKey].stringValue();
  if (!name) {
    PFSetError(error, MXKInvalidConfigurationError(kLSKEDUGroupNameKey, group));
    return nullptr;
  }
  // Only an empty optional is refused; a list without entries passes. The same holds for members
  // and device groups.
  auto leaders = mxk_profileStringList(group[kLSKEDUGroupLeaderIdentifiersKey]);
  if (!leaders) {
    PFSetError(error, MXKInvalidConfigurationError(kLSKEDUGroupLeaderIdentifiersKey, group));
    return nullptr;
  }
  auto members = mxk_profileStringList(group[kLSKEDUGroupMemberIdentifiersKey]);
  if (!members) {
    PFSetError(error, MXKInvalidConfigurationError(kLSKEDUGroupMemberIdentifiersKey, group));
    return nullptr;
  }
  auto deviceGroups = mxk_profileStringList(group[kLSKEDUGroupDeviceGroupIdentifiersKey]);
  if (!deviceGroups) {
    PFSetError(error, MXKInvalidConfigurationError(kLSKEDUGroupDeviceGroupIdentifiersKey, group));
    return nullptr;
  }
  std::shared_ptr<MXKPrivateIdentity> privateIdentity;
  // The identity is optional: with no dictionary under this key the pointer stays null and the
  // course is still built.
  if (const auto* identity = group["PrivateIdentity"].dictionaryValue()) {
    privateIdentity = MXKPrivateIdentity::instanceFromDictionary(*identity);
  }

  Fields fields;
  // The narrowing loses nothing because the range check above has capped the beacon at 65535.
  fields.identifier = std::make_shared<FWFControlGroupIdentifier>(organizationUUID, static_cast<std::uint16_t>(*beacon));
  fields.name = *name;
  fields.description = mxk_profileOptionalString(group[kLSKEDUGroupDescriptionKey]);
  fields.imageURL = mxk_profileOptionalString(group[kLSKEDUGroupImageURLKey]);
  fields.mentorixIdentifiers = std::move(leaders);
  fields.studentIdentifiers = std::move(members);
  fields.deviceGroupIdentifiers = std::move(deviceGroups);
  fields.backgroundName = MXKCourseBackground::defaultBackground()->backgroundName();
  // The mascot has to agree with the permission: a course whose mascot cannot be changed gets the
  // immutable default.
  fields.mascotImageName = options.mascotModifiable ? MXKCourseMascot::defaultMascot()->imageName()
                                                    : MXKCourseMascot::defaultImmutableMascot()->imageName();
  // Permissions, add type and prefix come from the caller's options, not from the group, and are
  // copied without deriving one from another as decoding does.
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

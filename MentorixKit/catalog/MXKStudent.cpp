/*
 * Builds a person record from an archive, a configuration dictionary or a directory user, and
 * keeps its names in step with the structure the name formatter reads. Names are held twice, as
 * plain fields and as name components, so they change through the setters, or directly followed by
 * a rebuild. Full names are worked out on first read and dropped when a name they depend on
 * changes. A connected device can later overwrite the names, the unenrolment wish and the app
 * versions of a modifiable student.
 */
#include "MentorixKit/catalog/MXKStudent.h"

#include <algorithm>
#include <functional>

#include "MentorixKit/catalog/MXKCatalogCoding.h"
#include "MentorixKit/catalog/MXKConfigurationError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFPersonNameFormatter.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/configuration/LSKEDUPayloadKeys.h"
#include "platform/lessonarykit/vsm/LSKVSMUser.h"

PF_REGISTER_CLASS(MXKStudent, PFObject);

namespace {

// An absent name and an empty one count alike as no name.
bool isEmpty(const MXKOptionalString& s) { return !s || s->empty(); }

// A value of another type becomes nothing rather than an error; callers that require a string
// check for it themselves.
MXKOptionalString stringFrom(const PFValue& value) {
  const std::string* s = value.stringValue();
  return s ? MXKOptionalString(*s) : std::nullopt;
}

// A name as a device or a profile gives it, cleaned before it is kept: every
// screen and file name made from the student shows it as kept.
MXKOptionalString cleanedName(const MXKOptionalString& name) {
  return name ? MXKOptionalString(PFStringByCleaningOutsideText(*name, PFMaximumOutsideNameCharacters)) : std::nullopt;
}
MXKOptionalString nameFrom(const PFValue& value) { return cleanedName(stringFrom(value)); }

}  // namespace

MXKStudent::MXKStudent(std::string studentIdentifier) : studentIdentifier_(std::move(studentIdentifier)) {
  nameComponents_.mutablePhoneticRepresentation();
}

// Missing text stays absent and missing flags become false. That includes "modifiable", although a
// newly made student starts out modifiable.
MXKStudent::MXKStudent(PFCoder& coder) {
  using namespace mxk_catalog_coding;
  studentIdentifier_ = coder.decodeStringForKey("studentIdentifier").value_or("");
  displayName_ = coder.decodeStringForKey("displayName");
  givenName_ = coder.decodeStringForKey("givenName");
  familyName_ = coder.decodeStringForKey("familyName");
  phoneticGivenName_ = coder.decodeStringForKey("phoneticGivenName");
  phoneticFamilyName_ = coder.decodeStringForKey("phoneticFamilyName");
  imageURL_ = coder.decodeURLForKey("imageURL");
  imageIdentifier_ = coder.decodeStringForKey("imageIdentifier");
  mentorixImageIdentifier_ = coder.decodeStringForKey("mentorixImageIdentifier");
  imageData_ = coder.decodeDataForKey("imageData");
  vorelID_ = coder.decodeStringForKey("vorelID");
  passcodeType_ = coder.decodeStringForKey("passcodeType");
  modifiable_ = decodeFlag(coder, "modifiable").value_or(false);
  enrollmentState_ = decodeInteger(coder, "enrollmentState").value_or(0);
  requestingUnenroll_ = decodeFlag(coder, "requestingUnenroll").value_or(false);
  beingRemoved_ = decodeFlag(coder, "beingRemoved").value_or(false);
  // The name fields were filled without their setters, so the components must be built from them
  // here.
  rebuildNameComponents();
  // An archive that holds "managed" states the opposite of "modifiable", and it wins when both are
  // present: managed true gives modifiable false. Encoding writes only "modifiable".
  if (auto managed = decodeFlag(coder, "managed")) modifiable_ = !*managed;
}

void MXKStudent::encodeWithCoder(PFCoder& coder) const {
  using namespace mxk_catalog_coding;
  coder.encodeValue(PFValue(studentIdentifier_), "studentIdentifier");
  // Writes the name as shown, not the stored field: while the full name replaces the display name,
  // the full name is archived. The replacing flag itself is not written, so a decoded student
  // holds that text as its ordinary display name.
  encodeOptionalString(coder, displayName(), "displayName");
  encodeOptionalString(coder, givenName_, "givenName");
  encodeOptionalString(coder, familyName_, "familyName");
  encodeOptionalString(coder, phoneticGivenName_, "phoneticGivenName");
  encodeOptionalString(coder, phoneticFamilyName_, "phoneticFamilyName");
  if (imageURL_) coder.encodeValue(PFValue(*imageURL_), "imageURL");
  encodeOptionalString(coder, imageIdentifier_, "imageIdentifier");
  encodeOptionalString(coder, mentorixImageIdentifier_, "mentorixImageIdentifier");
  encodeOptionalData(coder, imageData_, "imageData");
  encodeOptionalString(coder, vorelID_, "vorelID");
  encodeOptionalString(coder, passcodeType_, "passcodeType");
  encodeNumber(coder, PFValue(modifiable_), "modifiable");
  encodeNumber(coder, PFValue(enrollmentState_), "enrollmentState");
  encodeNumber(coder, PFValue(requestingUnenroll_), "requestingUnenroll");
  encodeNumber(coder, PFValue(beingRemoved_), "beingRemoved");
}

// Starts from empty components so that no part of an earlier name survives, and clears both caches
// because either may have been made from the old parts.
void MXKStudent::rebuildNameComponents() {
  nameComponents_ = PFPersonNameComponents();
  nameComponents_.givenName = givenName_;
  nameComponents_.familyName = familyName_;
  auto& phonetic = nameComponents_.mutablePhoneticRepresentation();
  phonetic.givenName = phoneticGivenName_;
  phonetic.familyName = phoneticFamilyName_;
  fullName_.reset();
  phoneticFullName_.reset();
}

// A missing identifier or display name rejects the entry; the other fields are optional, and
// wrongly typed text in them is simply left out.
std::shared_ptr<MXKStudent> MXKStudent::initWithDictionary(const PFValue& dictionary, PFErrorRef* error) {
  const std::string* identifier = dictionary[kLSKEDUUserIdentifierKey].stringValue();
  if (!identifier) {
    PFSetError(error, MXKInvalidConfigurationError(kLSKEDUUserIdentifierKey, dictionary));
    return nullptr;
  }
  auto student = std::make_shared<MXKStudent>(*identifier);
  // The ad hoc key is read only when the profile key is absent. A profile key holding a number,
  // say, is not rescued by a good ad hoc name: the entry fails.
  const PFValue& name = dictionary.contains(kLSKEDUUserNameKey) ? dictionary[kLSKEDUUserNameKey]
                                                                 : dictionary[kLSKAdHocConfigurationStudentDisplayNameKey];
  // The error names the profile key even when the ad hoc key supplied the bad value.
  if (!name.isString()) {
    PFSetError(error, MXKInvalidConfigurationError(kLSKEDUUserNameKey, dictionary));
    return nullptr;
  }
  student->setDisplayName(nameFrom(name));
  // Follows the same rule as the display name: presence of the first key decides, not its type, so
  // a non-string there gives no name and the fallback is not read.
  auto either = [&](const char* key, const char* fallback) {
    return dictionary.contains(key) ? nameFrom(dictionary[key]) : nameFrom(dictionary[fallback]);
  };
  student->setGivenName(either(kLSKEDUUserGivenNameKey, kLSKAdHocConfigurationStudentGivenNameKey));
  student->setFamilyName(either(kLSKEDUUserFamilyNameKey, kLSKAdHocConfigurationStudentFamilyNameKey));
  student->setImageIdentifier(stringFrom(dictionary[kLSKAdHocConfigurationStudentImageIdentifierKey]));
  if (const std::string* url = dictionary[kLSKEDUUserImageURLKey].stringValue()) {
    student->setImageURL(PFURL::URLWithString(*url));
  }
  student->setPhoneticGivenName(nameFrom(dictionary[kLSKEDUUserPhoneticGivenNameKey]));
  student->setPhoneticFamilyName(nameFrom(dictionary[kLSKEDUUserPhoneticFamilyNameKey]));
  student->setVorelID(stringFrom(dictionary[kLSKEDUUserVorelIDKey]));
  student->setPasscodeType(stringFrom(dictionary[kLSKEDUUserPasscodeType]));
  return student;
}

std::shared_ptr<MXKStudent> MXKStudent::studentFromVSMUser(const LSKVSMUser& user) {
  auto student = std::make_shared<MXKStudent>(user.identifier());
  // Keeps updateWithPropertiesFromDevice from replacing directory names with what a device
  // reports.
  student->setModifiable(false);
  // A directory user without name components keeps only its identifier and account, with all names
  // absent.
  if (auto names = user.nameComponents()) {
    student->setDisplayName(names->fullName());
    student->setGivenName(names->givenName());
    student->setPhoneticGivenName(names->phoneticGivenName());
    student->setFamilyName(names->familyName());
    student->setPhoneticFamilyName(names->phoneticFamilyName());
  }
  student->setVorelID(user.vorelID());
  return student;
}

// fullName() must read the stored field and not call this method, or the two would call each other
// without end while the flag is set.
MXKOptionalString MXKStudent::displayName() const { return clobbering_ ? fullName() : displayName_; }

void MXKStudent::setDisplayName(MXKOptionalString value) {
  displayName_ = std::move(value);
  // The full name falls back to the display name when given and family names are empty, so the
  // cache may hold the old text.
  fullName_.reset();
}
// The value is copied into the field first and then moved into the components; the other order
// would leave the field with a moved-from text.
void MXKStudent::setGivenName(MXKOptionalString value) {
  givenName_ = value;
  nameComponents_.givenName = std::move(value);
  fullName_.reset();
}
void MXKStudent::setFamilyName(MXKOptionalString value) {
  familyName_ = value;
  nameComponents_.familyName = std::move(value);
  fullName_.reset();
}
void MXKStudent::setPhoneticGivenName(MXKOptionalString value) {
  phoneticGivenName_ = value;
  nameComponents_.mutablePhoneticRepresentation().givenName = std::move(value);
  // Only the phonetic cache is dropped, since the ordinary full name is formatted without the
  // phonetic parts.
  phoneticFullName_.reset();
}
void MXKStudent::setPhoneticFamilyName(MXKOptionalString value) {
  phoneticFamilyName_ = value;
  nameComponents_.mutablePhoneticRepresentation().familyName = std::move(value);
  phoneticFullName_.reset();
}

MXKOptionalString MXKStudent::fullName() const {
  if (!fullName_) {
    if (isEmpty(givenName_) && isEmpty(familyName_)) {
      // If the display name is absent too, the cache stays empty and the next read comes through
      // here again, with the same result.
      fullName_ = displayName_;
    } else {
      fullName_ = PFPersonNameFormatter::localizedStringFromPersonNameComponents(nameComponents_,
                                                                                 PFPersonNameFormatterStyle::Long);
    }
  }
  return fullName_;
}

// With both phonetic names empty nothing is formatted, so callers get no value rather than an
// empty text.
MXKOptionalString MXKStudent::phoneticFullName() const {
  if (!phoneticFullName_ && (!isEmpty(phoneticGivenName_) || !isEmpty(phoneticFamilyName_))) {
    // The final argument asks the formatter for the phonetic form of the same components.
    phoneticFullName_ = PFPersonNameFormatter::localizedStringFromPersonNameComponents(
        nameComponents_, PFPersonNameFormatterStyle::Long, true);
  }
  return phoneticFullName_;
}

// Decides from the name components as they are at this call. Later name changes do not revisit the
// choice, so call it again after setting names. The stored display name is kept, and returns once
// a later call finds another order.
void MXKStudent::clobberDisplayNameWithGeneratedDisplayNameIfNeeded() {
  PFPersonNameFormatter formatter;
  clobbering_ = formatter.nameOrderForComponents(nameComponents_) == PFPersonNameOrder::FamilyNameFirst;
}

PFValue::Dictionary MXKStudent::dictionaryRepresentation() const {
  PFValue::Dictionary d{{"studentIdentifier", PFValue(studentIdentifier_)},
                        {"modifiable", PFValue(modifiable_)},
                        {"enrollmentState", PFValue(enrollmentState_)},
                        {"requestingUnenroll", PFValue(requestingUnenroll_)}};
  // Absent values get no key at all, so a reader can tell a missing name from an empty one.
  auto put = [&](const char* key, const MXKOptionalString& value) {
    if (value) d[key] = PFValue(*value);
  };
  put("displayName", displayName());
  put("givenName", givenName_);
  put("familyName", familyName_);
  put("phoneticGivenName", phoneticGivenName_);
  put("phoneticFamilyName", phoneticFamilyName_);
  if (imageURL_) d["imageURL"] = PFValue(*imageURL_);
  put("imageIdentifier", imageIdentifier_);
  put("mentorixImageIdentifier", mentorixImageIdentifier_);
  if (imageData_) d["imageData"] = PFValue(*imageData_);
  put("vorelID", vorelID_);
  put("passcodeType", passcodeType_);
  return d;
}

// Names go through the setters so that the copy's components are filled; the remaining fields have
// nothing derived from them and are assigned directly. The copy stores the display name as shown
// and starts with the replacing flag off: if "Li Ann" is shown in place of a stored "Ann L", the
// copy's own display name is "Li Ann".
std::shared_ptr<MXKStudent> MXKStudent::copy() const {
  auto student = std::make_shared<MXKStudent>(studentIdentifier_);
  student->setDisplayName(displayName());
  student->setGivenName(givenName_);
  student->setFamilyName(familyName_);
  student->setPhoneticGivenName(phoneticGivenName_);
  student->setPhoneticFamilyName(phoneticFamilyName_);
  student->imageURL_ = imageURL_;
  student->imageIdentifier_ = imageIdentifier_;
  student->mentorixImageIdentifier_ = mentorixImageIdentifier_;
  student->imageData_ = imageData_;
  student->vorelID_ = vorelID_;
  student->passcodeType_ = passcodeType_;
  student->modifiable_ = modifiable_;
  student->enrollmentState_ = enrollmentState_;
  student->requestingUnenroll_ = requestingUnenroll_;
  student->beingRemoved_ = beingRemoved_;
  return student;
}

std::string MXKStudent::description() const {
  return PFFormat("%@ (identifier: %@ name: %@)", PFObject::description(), studentIdentifier_,
                  displayName().value_or("(null)"));
}

bool MXKStudent::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The cast fails for objects of unrelated classes, and a null result makes them unequal.
  auto* student = dynamic_cast<const MXKStudent*>(&other);
  return student && isEqualToStudent(*student);
}

// Built from the identifier alone, to agree with isEqual: equal students must hash alike even when
// their names differ.
std::size_t MXKStudent::hash() const { return std::hash<std::string>()(studentIdentifier_); }

namespace {
// Compares the entries pair by pair. Passing both end positions makes lists of different length
// unequal instead of reading past the shorter one. Versions are compared by value through
// PFObjectsEqual.
bool sameVersions(const MXKApplicationVersionsByBundleIdentifier& a, const MXKApplicationVersionsByBundleIdentifier& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.first == y.first && PFObjectsEqual(x.second, y.second);
  });
}
}  // namespace

// The array is static, so the returned span stays valid. Keep it in step with
// updateWithPropertiesFromDevice: a property read there but not listed here could change without a
// caller that compares these keys noticing.
std::span<const char* const> MXKStudent::devicePropertyKeysOfUpdate() {
  static constexpr const char* kKeys[] = {
      LSKDeviceUserDisplayNameKey,       LSKDeviceUserGivenNameKey,          LSKDeviceUserFamilyNameKey,
      LSKDeviceUserPhoneticGivenNameKey, LSKDeviceUserPhoneticFamilyNameKey, LSKDeviceRequestingUnenrollKey,
      LSKDeviceInstalledApplicationInfoKey, LSKDeviceInstalledApplicationsKey,
  };
  return kKeys;
}

// Each property is compared before it is written, so the result is true only for a real difference
// and a repeated identical report gives false.
bool MXKStudent::updateWithPropertiesFromDevice(const LSKDevice& device) {
  if (!modifiable_) return false;
  bool changed = false;
  // Through the setters, so the name components and caches follow.
  auto update = [&](const MXKOptionalString& current, const MXKOptionalString& name,
                    void (MXKStudent::*setter)(MXKOptionalString)) {
    // Cleaned before the comparison, because the stored name was cleaned as well. Comparing the
    // raw text would report a change every time for a name that cleaning alters.
    MXKOptionalString reported = cleanedName(name);
    if (current == reported) return;
    (this->*setter)(std::move(reported));
    changed = true;
  };
  // Compares with the stored field and not displayName(), which may be showing the full name and
  // would then differ from the device's text at each report. A name the device no longer gives is
  // cleared here too.
  update(displayName_, device.userDisplayName(), &MXKStudent::setDisplayName);
  update(givenName_, device.userGivenName(), &MXKStudent::setGivenName);
  update(familyName_, device.userFamilyName(), &MXKStudent::setFamilyName);
  update(phoneticGivenName_, device.userPhoneticGivenName(), &MXKStudent::setPhoneticGivenName);
  update(phoneticFamilyName_, device.userPhoneticFamilyName(), &MXKStudent::setPhoneticFamilyName);
  if (requestingUnenroll_ != device.isRequestingUnenroll()) {
    requestingUnenroll_ = device.isRequestingUnenroll();
    mxk_lessonaryGeneral().info("Updating requestingUnenroll: %{public}@ for student with identifier %{public}@",
                                requestingUnenroll_ ? "YES" : "NO", studentIdentifier_);
    changed = true;
  }
  // The whole table is replaced when any entry differs, so an app removed from the device
  // disappears here as well.
  auto versions = mxk_installedApplicationVersionByBundleIdentifier(device);
  if (!sameVersions(versions, installedApplicationVersions_)) {
    installedApplicationVersions_ = std::move(versions);
    changed = true;
  }
  return changed;
}

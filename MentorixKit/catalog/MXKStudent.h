#pragma once
// A person of a class, student or teacher: identifier, names, picture and
// account, enrolment state. Equal (this class or a subclass) by student
// identifier alone. The name components always mirror the four name fields;
// the full names are caches cleared by the setters they depend on.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "MentorixKit/core/values/MXKLSKDeviceAdditions.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFPersonNameComponents.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFValue.h"

class LSKDevice;
class LSKVSMUser;

using MXKOptionalString = std::optional<std::string>;

class MXKStudent : public PFObject {
 public:
  explicit MXKStudent(std::string studentIdentifier);
  explicit MXKStudent(PFCoder& coder);
  // One user entry of a configuration profile or ad hoc configuration;
  // nothing, with error 6 naming the key, when the identifier or the display
  // name is not a string.
  [[nodiscard]] static std::shared_ptr<MXKStudent> initWithDictionary(const PFValue& dictionary, PFErrorRef* error);
  // A directory person: not modifiable, names and account from the directory.
  static std::shared_ptr<MXKStudent> studentFromVSMUser(const LSKVSMUser& user);

  const std::string& studentIdentifier() const { return studentIdentifier_; }

  // The full name while the display name is being replaced by it, else the stored one.
  MXKOptionalString displayName() const;
  void setDisplayName(MXKOptionalString value);
  const MXKOptionalString& givenName() const { return givenName_; }
  void setGivenName(MXKOptionalString value);
  const MXKOptionalString& familyName() const { return familyName_; }
  void setFamilyName(MXKOptionalString value);
  const MXKOptionalString& phoneticGivenName() const { return phoneticGivenName_; }
  void setPhoneticGivenName(MXKOptionalString value);
  const MXKOptionalString& phoneticFamilyName() const { return phoneticFamilyName_; }
  void setPhoneticFamilyName(MXKOptionalString value);
  // The stored display name when there are no given and family names, else
  // the formatted long name; filled on first read.
  MXKOptionalString fullName() const;
  // The formatted phonetic name; empty while both phonetic names are empty.
  MXKOptionalString phoneticFullName() const;
  const PFPersonNameComponents& nameComponents() const { return nameComponents_; }

  const std::optional<PFURL>& imageURL() const { return imageURL_; }
  void setImageURL(std::optional<PFURL> value) { imageURL_ = std::move(value); }
  const MXKOptionalString& imageIdentifier() const { return imageIdentifier_; }
  void setImageIdentifier(MXKOptionalString value) { imageIdentifier_ = std::move(value); }
  const MXKOptionalString& mentorixImageIdentifier() const { return mentorixImageIdentifier_; }
  void setMentorixImageIdentifier(MXKOptionalString value) { mentorixImageIdentifier_ = std::move(value); }
  const std::optional<PFData>& imageData() const { return imageData_; }
  void setImageData(std::optional<PFData> value) { imageData_ = std::move(value); }
  const MXKOptionalString& vorelID() const { return vorelID_; }
  void setVorelID(MXKOptionalString value) { vorelID_ = std::move(value); }
  const MXKOptionalString& passcodeType() const { return passcodeType_; }
  void setPasscodeType(MXKOptionalString value) { passcodeType_ = std::move(value); }
  bool isModifiable() const { return modifiable_; }
  void setModifiable(bool value) { modifiable_ = value; }
  std::int64_t enrollmentState() const { return enrollmentState_; }
  void setEnrollmentState(std::int64_t value) { enrollmentState_ = value; }
  bool isRequestingUnenroll() const { return requestingUnenroll_; }
  void setRequestingUnenroll(bool value) { requestingUnenroll_ = value; }
  bool isBeingRemoved() const { return beingRemoved_; }
  void setBeingRemoved(bool value) { beingRemoved_ = value; }
  bool isClobberingDisplayNameWithFullName() const { return clobbering_; }
  // What the student's device reports as installed; neither archived nor copied.
  const MXKApplicationVersionsByBundleIdentifier& installedApplicationVersionByBundleIdentifier() const {
    return installedApplicationVersions_;
  }
  void setInstalledApplicationVersionByBundleIdentifier(MXKApplicationVersionsByBundleIdentifier versions) {
    installedApplicationVersions_ = std::move(versions);
  }

  // A modifiable student takes its names, its unenrolment wish and its
  // installed apps from its connected device; YES when anything changed. A
  // student of the school directory keeps what the directory says (NO).
  bool updateWithPropertiesFromDevice(const LSKDevice& device);
  // The device's property keys that update reads: a report that holds the
  // same values under all of them brings the student nothing new.
  static std::span<const char* const> devicePropertyKeysOfUpdate();

  // Replaces the display name by the full name exactly when the names are
  // written family name first.
  void clobberDisplayNameWithGeneratedDisplayNameIfNeeded();

  PFValue::Dictionary dictionaryRepresentation() const;
  std::shared_ptr<MXKStudent> copy() const;
  bool isEqualToStudent(const MXKStudent& other) const { return studentIdentifier_ == other.studentIdentifier_; }

  std::string description() const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  void rebuildNameComponents();

  std::string studentIdentifier_;
  MXKOptionalString displayName_;
  MXKOptionalString givenName_;
  MXKOptionalString familyName_;
  MXKOptionalString phoneticGivenName_;
  MXKOptionalString phoneticFamilyName_;
  mutable MXKOptionalString fullName_;
  mutable MXKOptionalString phoneticFullName_;
  std::optional<PFURL> imageURL_;
  MXKOptionalString imageIdentifier_;
  MXKOptionalString mentorixImageIdentifier_;
  std::optional<PFData> imageData_;
  MXKOptionalString vorelID_;
  MXKOptionalString passcodeType_;
  bool modifiable_ = true;
  std::int64_t enrollmentState_ = 0;
  bool requestingUnenroll_ = false;
  bool beingRemoved_ = false;
  bool clobbering_ = false;
  MXKApplicationVersionsByBundleIdentifier installedApplicationVersions_;
  PFPersonNameComponents nameComponents_;
};

using MXKStudentRef = std::shared_ptr<MXKStudent>;

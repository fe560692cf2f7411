/*
 * Holds the whole state of a course in one Fields struct, which the constructors fill and copy()
 * passes on in one piece. The accessors read or replace single fields without checks and without
 * adjusting related ones, so callers keep combinations such as modifiable and add type consistent.
 * Defaults depend on the route: Fields starts its flags at false, while ProfileOptions, the
 * identifier constructor and decoding make choices of their own.
 */
#pragma once
// One class as the daemon stores it and as it crosses to the app: identity,
// texts, roster, appearance, what the teacher may change, and the teacher's
// per-course private identity. Equal (this class or a subclass) by course
// identifier alone. Its coded form is part of the catalog archive on disk,
// so keys and the defaults for absent keys are fixed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

// Forward declarations suffice because the header only holds these types through shared pointers.
class MXKLocation;
class MXKPrivateIdentity;

// These texts do more than label log lines. When the matching keys are absent, decoding derives
// the subtitle permission from the ad hoc prefix and remote connectability from the "vsm." one, so
// changing a text changes how stored archives are read.
inline constexpr const char* MXKCourseManagedLoggingPrefix = "";
inline constexpr const char* MXKCourseAdHocLoggingPrefix = "adhoc.";
inline constexpr const char* MXKCourseVSMLoggingPrefix = "vsm.";
inline constexpr const char* MXKCourseSampleLoggingPrefix = "sample.";

class MXKCourse : public PFObject {
 public:
  // Every field of a course, for the designated initialiser.
  struct Fields {
    // The sole basis of equality and hash. Two constructors insist on it, but decoding can leave
    // it null.
    FWFControlGroupIdentifierRef identifier;
    std::optional<std::string> name;
    std::optional<std::string> subtitle;
    std::optional<std::string> description;
    std::optional<std::string> imageURL;
    // In the three lists, absent and empty are distinct states. A profile group always supplies
    // all three, while a course made from an identifier has only an empty student list.
    std::optional<std::vector<std::string>> mentorixIdentifiers;
    std::optional<std::vector<std::string>> studentIdentifiers;
    std::optional<std::vector<std::string>> deviceGroupIdentifiers;
    // The background's own name, not its image name; decoding converts an archived image name into
    // this form.
    std::optional<std::string> backgroundName;
    std::optional<std::string> mascotImageName;
    // Copies of a course share this object. It is const, so a change means setting a new location.
    std::shared_ptr<const MXKLocation> location;
    // Besides being a permission, this steers decoding: absent add type, shared-features flag and
    // logging prefix are derived from it.
    bool modifiable = false;
    std::int64_t studentAddType = 0;
    bool canExpireStudents = false;
    bool transportCertificatesOverRelayon = false;
    bool subtitleModifiable = false;
    bool backgroundModifiable = false;
    bool mascotModifiable = false;
    bool locationModifiable = false;
    bool beingRemoved = false;
    bool sharedSlatexFeaturesSupported = false;
    std::string loggingPrefix;
    // Shared between copies and not const, so a change made through one copy's identity shows in
    // the others.
    std::shared_ptr<MXKPrivateIdentity> privateIdentity;
    bool remoteConnectable = false;
    // False here, but an archive without the key reads as true.
    bool allowNonVSMBackground = false;
  };

  // The designated initialiser; an identifier is required.
  explicit MXKCourse(Fields fields);
  // A new modifiable class with the default background and mascot, an empty
  // student list, students that can expire, subtitle, background and mascot
  // modifiable.
  MXKCourse(FWFControlGroupIdentifierRef identifier, std::string loggingPrefix);
  // Has no way to report failure: absent keys get fallbacks, and a missing identifier is left
  // null.
  explicit MXKCourse(PFCoder& coder);

  // One group entry of a configuration profile; nothing with the error set.
  struct ProfileOptions {
    bool modifiable = false;
    // Taken as given. Decoding would fall back to 1 for a modifiable course, but on this route the
    // caller must set it.
    std::int64_t studentAddType = 0;
    // Starts at true, unlike the field of the same name in Fields.
    bool canExpireStudents = true;
    bool subtitleModifiable = false;
    bool backgroundModifiable = false;
    // Also selects which default mascot the new course receives.
    bool mascotModifiable = false;
    bool locationModifiable = false;
    bool sharedSlatexFeaturesSupported = false;
    std::string loggingPrefix;
    bool remoteConnectable = false;
  };
  // Returns null at the first bad entry, so the error names one key even if several are wrong. The
  // group must already be a dictionary.
  [[nodiscard]] static std::shared_ptr<MXKCourse> initWithDictionary(const PFValue& group,
                                                                     const PFUUID& organizationUUID,
                                                                     const ProfileOptions& options, PFErrorRef* error);

  // Refers to the live state, not a snapshot: later setter calls show through, and the reference
  // must not outlive the course.
  const Fields& fields() const { return f_; }

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return f_.identifier; }
  // Does not assert as the constructors do, and it changes both hash and equality.
  void setCourseIdentifier(FWFControlGroupIdentifierRef v) { f_.identifier = std::move(v); }
  const std::optional<std::string>& courseName() const { return f_.name; }
  void setCourseName(std::optional<std::string> v) { f_.name = std::move(v); }
  const std::optional<std::string>& courseSubtitle() const { return f_.subtitle; }
  void setCourseSubtitle(std::optional<std::string> v) { f_.subtitle = std::move(v); }
  const std::optional<std::string>& courseDescription() const { return f_.description; }
  void setCourseDescription(std::optional<std::string> v) { f_.description = std::move(v); }
  const std::optional<std::string>& courseImageURL() const { return f_.imageURL; }
  void setCourseImageURL(std::optional<std::string> v) { f_.imageURL = std::move(v); }
  const std::optional<std::vector<std::string>>& mentorixIdentifiers() const { return f_.mentorixIdentifiers; }
  void setMentorixIdentifiers(std::optional<std::vector<std::string>> v) { f_.mentorixIdentifiers = std::move(v); }
  const std::optional<std::vector<std::string>>& studentIdentifiers() const { return f_.studentIdentifiers; }
  void setStudentIdentifiers(std::optional<std::vector<std::string>> v) { f_.studentIdentifiers = std::move(v); }
  const std::optional<std::vector<std::string>>& deviceGroupIdentifiers() const { return f_.deviceGroupIdentifiers; }
  void setDeviceGroupIdentifiers(std::optional<std::vector<std::string>> v) {
    f_.deviceGroupIdentifiers = std::move(v);
  }
  const std::optional<std::string>& courseBackgroundName() const { return f_.backgroundName; }
  void setCourseBackgroundName(std::optional<std::string> v) { f_.backgroundName = std::move(v); }
  const std::optional<std::string>& courseMascotImageName() const { return f_.mascotImageName; }
  void setCourseMascotImageName(std::optional<std::string> v) { f_.mascotImageName = std::move(v); }
  const std::shared_ptr<const MXKLocation>& location() const { return f_.location; }
  void setLocation(std::shared_ptr<const MXKLocation> v) { f_.location = std::move(v); }
  bool isModifiable() const { return f_.modifiable; }
  // Changes this flag alone. Add type, prefix and the other permissions keep their values; nothing
  // is derived again as in decoding.
  void setModifiable(bool v) { f_.modifiable = v; }
  std::int64_t studentAddType() const { return f_.studentAddType; }
  void setStudentAddType(std::int64_t v) { f_.studentAddType = v; }
  bool canExpireStudents() const { return f_.canExpireStudents; }
  void setExpireStudents(bool v) { f_.canExpireStudents = v; }
  bool shouldTransportCertificatesOverRelayon() const { return f_.transportCertificatesOverRelayon; }
  void setTransportCertificatesOverRelayon(bool v) { f_.transportCertificatesOverRelayon = v; }
  bool isSubtitleModifiable() const { return f_.subtitleModifiable; }
  void setSubtitleModifiable(bool v) { f_.subtitleModifiable = v; }
  bool isBackgroundModifiable() const { return f_.backgroundModifiable; }
  void setBackgroundModifiable(bool v) { f_.backgroundModifiable = v; }
  bool isMascotModifiable() const { return f_.mascotModifiable; }
  void setMascotModifiable(bool v) { f_.mascotModifiable = v; }
  bool isLocationModifiable() const { return f_.locationModifiable; }
  void setLocationModifiable(bool v) { f_.locationModifiable = v; }
  bool isBeingRemoved() const { return f_.beingRemoved; }
  void setBeingRemoved(bool v) { f_.beingRemoved = v; }
  bool areSharedSlatexFeaturesSupported() const { return f_.sharedSlatexFeaturesSupported; }
  void setSharedSlatexFeaturesSupported(bool v) { f_.sharedSlatexFeaturesSupported = v; }
  bool isRemoteConnectable() const { return f_.remoteConnectable; }
  void setRemoteConnectable(bool v) { f_.remoteConnectable = v; }
  bool shouldAllowNonVSMBackground() const { return f_.allowNonVSMBackground; }
  void setAllowNonVSMBackground(bool v) { f_.allowNonVSMBackground = v; }
  const std::string& loggingPrefix() const { return f_.loggingPrefix; }
  void setLoggingPrefix(std::string v) { f_.loggingPrefix = std::move(v); }
  const std::shared_ptr<MXKPrivateIdentity>& privateIdentity() const { return f_.privateIdentity; }
  void setPrivateIdentity(std::shared_ptr<MXKPrivateIdentity> v) { f_.privateIdentity = std::move(v); }

  // The name has at least one character.
  bool isValid() const;

  // Every field, the same identifier, location and private-identity objects.
  std::shared_ptr<MXKCourse> copy() const;
  // Compares identifiers only; isEqual() ends here once it has established the type.
  bool isEqualToCourse(const MXKCourse& other) const;

  std::string description() const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  // A new member is carried by copy() without further work, but it must be added by hand to the
  // encoder and the decoding constructor, with a fallback for archives that lack its key.
  Fields f_;
};

using MXKCourseRef = std::shared_ptr<MXKCourse>;

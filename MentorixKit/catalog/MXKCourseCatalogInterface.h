/*
 * Declares the abstract surface through which callers look up, add, replace and remove the parts
 * of a course catalog without knowing which catalog is behind it. Lookups are const and hand out
 * shared pointers, while the changing calls return nothing, so a caller that cares about
 * duplicates has to look an entry up before it upserts. Courses are keyed by control group
 * identifier; students, groups and device groups are keyed by strings. Student lookup sits in a
 * small base of its own, so code that needs nothing else can depend on that alone.
 */
#pragma once
// What a course catalog offers, so that the catalog controller can stand for
// one merged catalog: courses, display settings, certificate anchors,
// groups, students and device groups. Arguments named as required must not
// be empty (a programming error).

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFUUID.h"

// Forward declarations are enough here because the signatures mention these types only inside
// shared pointers; an implementation or caller that uses their members includes their headers
// itself.
class MXKCourse;
class MXKCourseAuxiliaryInfo;
class MXKDeviceGroup;
class MXKStudent;
class MXKStudentGroup;

// Keychain persistent IDs in byte order. The order lives out of line: GCC
// 12 warns falsely about the inlined byte comparison of vectors at -O2.
struct MXKPersistentIDLess {
  // Must be a strict weak ordering, as std::set requires: two IDs of which neither is less than
  // the other count as the same, and the set keeps one of them.
  bool operator()(const PFData& a, const PFData& b) const;
};
using MXKPersistentIDSet = std::set<PFData, MXKPersistentIDLess>;

class MXKStudentProviding {
 public:
  virtual ~MXKStudentProviding() = default;
  virtual std::shared_ptr<MXKStudent> studentWithIdentifier(const std::string& identifier) const = 0;
};

class MXKCourseCatalogInterface : public MXKStudentProviding {
 public:
  virtual std::optional<PFUUID> organizationUUID() const = 0;
  // May be empty in general, but not for a catalog read from a profile payload: there a course is
  // kept only if its leaders include this identifier, and a catalog without courses is refused.
  virtual std::optional<std::string> mentorixIdentifier() const = 0;
  virtual void purgeInvalidStudentCertificates() = 0;

  virtual std::vector<std::shared_ptr<MXKCourse>> courses() const = 0;
  // The profile reader takes a non-null result to mean that the identifier is already in use, so
  // an unknown identifier has to give null.
  virtual std::shared_ptr<MXKCourse> courseWithIdentifier(const FWFControlGroupIdentifier& identifier) const = 0;
  virtual void upsertCourse(const std::shared_ptr<MXKCourse>& course) = 0;
  virtual void removeCourse(const std::shared_ptr<MXKCourse>& course) = 0;
  // Nothing, with an error, when every group ID of the organization is taken.
  virtual FWFControlGroupIdentifierRef nextAvailableCourseIdentifier(PFErrorRef* error = nullptr) const = 0;

  virtual std::shared_ptr<MXKCourseAuxiliaryInfo> auxiliaryInfoForCourseWithIdentifier(
      const FWFControlGroupIdentifier& identifier) const = 0;
  virtual void upsertAuxiliaryInfoForCourseIdentifier(const std::shared_ptr<MXKCourseAuxiliaryInfo>& info,
                                                      const FWFControlGroupIdentifierRef& identifier) = 0;
  // Takes the shared pointer form of the identifier, which can be null, where the lookups take a
  // reference, which cannot.
  virtual void removeAuxiliaryInfoForCourseWithIdentifier(const FWFControlGroupIdentifierRef& identifier) = 0;

  virtual void addStudentCertificateAnchorPersistentIDForStudentWithIdentifierCourseIdentifier(
      const PFData& persistentID, const std::string& studentIdentifier,
      const FWFControlGroupIdentifierRef& courseIdentifier) = 0;
  virtual void removeStudentAndAssociatedCertificatesFromCourse(const std::shared_ptr<MXKStudent>& student,
                                                                const std::shared_ptr<MXKCourse>& course) = 0;
  // Being a set, the argument carries no order and no duplicates.
  virtual void setStudentCertificateAnchorPersistentIDsForStudentWithIdentifierCourseIdentifier(
      const MXKPersistentIDSet& persistentIDs, const std::string& studentIdentifier,
      const FWFControlGroupIdentifierRef& courseIdentifier) = 0;

  virtual std::vector<std::shared_ptr<MXKStudentGroup>> groupsInCourseWithIdentifier(
      const FWFControlGroupIdentifier& identifier) const = 0;
  virtual std::shared_ptr<MXKStudentGroup> groupWithIdentifier(const std::string& identifier) const = 0;
  virtual void upsertGroup(const std::shared_ptr<MXKStudentGroup>& group) = 0;
  virtual void removeGroup(const std::shared_ptr<MXKStudentGroup>& group) = 0;

  virtual std::vector<std::shared_ptr<MXKStudent>> students() const = 0;
  virtual void upsertStudent(const std::shared_ptr<MXKStudent>& student) = 0;
  virtual void upsertMentorix(const std::shared_ptr<MXKStudent>& mentorix) = 0;
  virtual void removeStudentFromCourse(const std::shared_ptr<MXKStudent>& student,
                                       const std::shared_ptr<MXKCourse>& course) = 0;
  virtual void removeStudent(const std::shared_ptr<MXKStudent>& student) = 0;

  virtual std::vector<std::shared_ptr<MXKDeviceGroup>> deviceGroups() const = 0;
  // Tested for null by the profile reader to find duplicate device groups, just as with courses
  // and students.
  virtual std::shared_ptr<MXKDeviceGroup> deviceGroupWithIdentifier(const std::string& identifier) const = 0;
  virtual void upsertDeviceGroup(const std::shared_ptr<MXKDeviceGroup>& deviceGroup) = 0;
  virtual void removeDeviceGroup(const std::shared_ptr<MXKDeviceGroup>& deviceGroup) = 0;
};

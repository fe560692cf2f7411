#pragma once
// The built-in demonstration data set: a school configuration with one
// teacher, 30 students and four classes, the students' devices, open apps,
// screenshots and shared links, three teacher-made groups per class and a
// catalogue of apps. Every consumer asks MXKPreferences::useSampleData
// before it uses any of it, and that preference is always NO in this
// system: the data set is here but never selected. Values are made once.
// The classes' names and decoration (mascot, background, subtitle) are the
// catalog's MXKSampleConfiguration, which the catalog controller needs below
// this module; this is the rest of the same data set.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKSampleStudentDefinition.h"
#include "MentorixKit/core/values/MXKApplicationDescriptor.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFValue.h"

class MXKSampleDataSet {
 public:
  // The configuration dictionary: "OrganizationName", "OrganizationUUID",
  // "PayloadCertificateUUID", "UserIdentifier", "Users", "Groups", "Departments".
  static const PFValue::Dictionary& sampleConfiguration();
  static const std::vector<std::string>& leaderIdentifiers();
  static std::vector<std::string> memberIdentifiers();
  static std::vector<std::string> userIdentifiers();
  static PFValue::Array users();
  static PFValue::Array groups();
  static const std::vector<std::string>& groupBeaconIDs();
  static PFValue::Array departments();

  static const std::vector<std::shared_ptr<MXKSampleStudentDefinition>>& students();
  static const std::map<std::string, std::shared_ptr<MXKSampleStudentDefinition>>& studentsByUserIdentifier();
  static std::shared_ptr<MXKSampleStudentDefinition> studentWithUserIdentifier(const std::string& userIdentifier);

  static std::vector<std::shared_ptr<MXKApplication>> openApplicationsForStudentNamed(const std::string& name);
  static std::shared_ptr<MXKImage> screenshotForStudentNamedPreferredSize(const std::string& name, PFSize preferredSize);
  static std::vector<std::shared_ptr<MXKSharedLink>> sharedLinksForStudentNamed(const std::string& name);

  // The members of the students shown in the invitation pane, in student order.
  static std::vector<MXKClassMemberRef> addStudentsClassMembers();
  static std::vector<MXKApplicationDescriptorRef> recentApplicationDescriptors();
  // Display name to bundle identifier.
  static std::map<std::string, std::string> appCatalogue();
  static const std::vector<std::shared_ptr<MXKApplication>>& allApplications();
  static std::shared_ptr<MXKApplication> applicationNamedIsDeskon(const std::string& name, bool isDeskon);
  static std::vector<std::shared_ptr<MXKTeacherCreatedGroup>> teacherCreatedGroupsForCourseIdentifier(
      const FWFControlGroupIdentifierRef& courseIdentifier);
};

#pragma once
// One immutable snapshot of the school directory as the signed-in teacher
// sees it: the school, the teacher and the classes. A change of the
// directory replaces the whole snapshot.

#include <memory>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMCourse.h"
#include "platform/lessonarykit/vsm/LSKVSMOrganization.h"
#include "platform/lessonarykit/vsm/LSKVSMUser.h"

class LSKVSMRoster : public PFObject {
 public:
  LSKVSMRoster(LSKVSMOrganizationRef organization, LSKVSMUserRef user, std::vector<LSKVSMCourseRef> courses)
      : organization_(std::move(organization)), user_(std::move(user)), courses_(std::move(courses)) {}

  const LSKVSMOrganizationRef& organization() const { return organization_; }
  // The signed-in teacher; empty until a teacher has signed in.
  const LSKVSMUserRef& user() const { return user_; }
  const std::vector<LSKVSMCourseRef>& courses() const { return courses_; }

  // The course with that identifier, or empty.
  LSKVSMCourseRef courseWithIdentifier(const std::string& identifier) const;

  std::string description() const override;

 private:
  LSKVSMOrganizationRef organization_;
  LSKVSMUserRef user_;
  std::vector<LSKVSMCourseRef> courses_;
};

using LSKVSMRosterRef = std::shared_ptr<LSKVSMRoster>;

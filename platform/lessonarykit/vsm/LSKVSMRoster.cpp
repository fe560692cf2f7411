/*
 * Finds a course by a linear scan with an exact identifier match, and builds a one-line
 * description that copes with a roster without an organization.
 */
#include "platform/lessonarykit/vsm/LSKVSMRoster.h"

#include "platform/foundation/PFFormat.h"

LSKVSMCourseRef LSKVSMRoster::courseWithIdentifier(const std::string& identifier) const {
  for (const auto& course : courses_) {
    if (course->identifier() == identifier) return course;
  }
  return nullptr;
}

std::string LSKVSMRoster::description() const {
  return PFFormat("<%@: %@ courses=%lu>", className(), organization_ ? organization_->name() : std::string("none"),
                  courses_.size());
}

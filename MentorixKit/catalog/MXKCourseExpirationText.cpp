/*
 * Chooses the title, body and button label of an expiration alert from the record at the moment of
 * each call, testing first whether the course itself expired and then, for the body and button,
 * whether the course is modifiable.
 */
#include "MentorixKit/catalog/MXKCourseExpirationText.h"

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseExpiration.h"
#include "MentorixKit/core/setup/MXKLocalizedStrings.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

MXKCourseExpirationText::MXKCourseExpirationText(std::shared_ptr<const MXKCourseExpiration> courseExpiration)
    : courseExpiration_(std::move(courseExpiration)) {
  // Tests the member, not the parameter, which the initializer above has already moved from.
  PF_ASSERT(courseExpiration_ != nullptr, "Invalid parameter not satisfying: %@", "courseExpiration");
}

std::string MXKCourseExpirationText::title() const {
  return MXKBridgedLocalizedString(courseExpiration_->isCourseExpired() ? "Teacher Authorization Expired"
                                                                        : "Student Authorization Expired");
}

std::string MXKCourseExpirationText::message() const {
  if (courseExpiration_->isCourseExpired()) {
    // The template is localized first and the name filled in afterwards, so the lookup key stays
    // constant; a course without a name leaves the quotes empty.
    return PFFormat(MXKBridgedLocalizedString(
                        "Your teacher authorization credential for \u201C%@\u201D has expired. Students will be unable "
                        "to join this class. Contact your administrator for assistance."),
                    courseExpiration_->course()->courseName().value_or(""));
  }
  if (courseExpiration_->course()->isModifiable()) {
    return MXKBridgedLocalizedString(
        "The following students have not joined this class for more than one year and have been removed.");
  }
  return MXKBridgedLocalizedString(
      "The authorization credentials for the following students have expired. These students will be unable to join "
      "this class. Contact your administrator for assistance.");
}

std::string MXKCourseExpirationText::acknowledge() const {
  // Selects the same case as the removal text in message(), so a change to either condition has to
  // be made in both.
  if (!courseExpiration_->isCourseExpired() && courseExpiration_->course()->isModifiable()) {
    return MXKBridgedLocalizedString("Remove Students");
  }
  return MXKBridgedLocalizedString("Done");
}

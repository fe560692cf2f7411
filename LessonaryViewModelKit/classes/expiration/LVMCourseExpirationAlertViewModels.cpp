/*
 * Builds the wording of two expiration alerts while they are constructed, so their getters merely
 * return stored strings. The teacher alert puts the class name into a localized sentence; the
 * student alert has fixed wording and carries the list of students beside it. Both constructors
 * assert that there is a response handler, because the alerts later call it without testing it.
 */
#include "LessonaryViewModelKit/classes/expiration/LVMCourseExpirationAlertViewModels.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseExpiration.h"
#include "MentorixKit/client/MXKNonStrscanStrings.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

// The English text is the key, so the literals passed to LVMLocalizedString below must join up to
// exactly these keys, curly quotes and %@ included. Where a literal is split across lines does not
// matter, since adjacent strings are joined before any lookup.
LVM_LOCALIZED_TABLE("Localizable", {
  {"Teacher Authorization Expired", "Teacher Authorization Expired"},
  {"Your teacher authorization credential for “%@” has expired. Students will be unable to join this class. Contact "
   "your administrator for assistance.",
   "Your teacher authorization credential for “%@” has expired. Students will be unable to join this class. Contact "
   "your administrator for assistance."},
  {"Done", "Done"},
  {"Student Authorization Expired", "Student Authorization Expired"},
  {"The authorization credentials for the following students have expired. These students will be unable to join "
   "this class. Contact your administrator for assistance.",
   "The authorization credentials for the following students have expired. These students will be unable to join "
   "this class. Contact your administrator for assistance."},
});

LVMConcreteCourseExpirationAlertViewModel::LVMConcreteCourseExpirationAlertViewModel(
    std::shared_ptr<MXKCourseExpiration> courseExpiration, std::function<void()> responseHandler)
    : courseExpiration_(std::move(courseExpiration)), responseHandler_(std::move(responseHandler)) {
  // The checks read the members because the parameters have already been moved from. The
  // expiration must be checked before its course is read below.
  PF_ASSERT(responseHandler_ != nullptr, "Invalid parameter not satisfying: %@", "responseHandler");
  PF_ASSERT(courseExpiration_ != nullptr, "Invalid parameter not satisfying: %@", "courseExpiration");
  title_ = LVMLocalizedString("Teacher Authorization Expired", "Course expiration alert title");
  const auto& course = courseExpiration_->course();
  // A missing course, or one without a name, gives an empty string, so the sentence then shows “”
  // where it would otherwise show, say, “Algebra”.
  const std::string name = course && course->courseName() ? *course->courseName() : std::string();
  subtitle_ = PFFormat(LVMLocalizedString("Your teacher authorization credential for “%@” has expired. Students will be "
                                          "unable to join this class. Contact your administrator for assistance.",
                                          "Course expiration alert subtitle"),
                       name);
  firstButtonTitle_ = LVMLocalizedString("Done", "Course expiration alert button title");
}

// Runs the constructor again, so the copy's texts come from the shared expiration as it is now.
// The handler is copied too: answering both alerts calls it twice.
std::shared_ptr<PFObject> LVMConcreteCourseExpirationAlertViewModel::copyObject() const {
  return std::make_shared<LVMConcreteCourseExpirationAlertViewModel>(courseExpiration_, responseHandler_);
}

// An empty student list is accepted; only the handler is asserted.
LVMConcreteStudentExpirationViewModel::LVMConcreteStudentExpirationViewModel(
    std::vector<std::shared_ptr<MXKStudent>> expiredClassMembers, std::function<void()> responseHandler)
    : expiredClassMembers_(std::move(expiredClassMembers)), responseHandler_(std::move(responseHandler)) {
  PF_ASSERT(responseHandler_ != nullptr, "Invalid parameter not satisfying: %@", "responseHandler");
  title_ = LVMLocalizedString("Student Authorization Expired", "Student expiration alert title");
  message_ = LVMLocalizedString("The authorization credentials for the following students have expired. These "
                                "students will be unable to join this class. Contact your administrator for assistance.",
                                "Student expiration alert message");
  // This title comes from MentorixKit's strings, not from the table above.
  acknowledgeButtonTitle_ = MXKNonStrscanStrings::strings().removeExpiredStudentsFromClassButtonTitle();
}

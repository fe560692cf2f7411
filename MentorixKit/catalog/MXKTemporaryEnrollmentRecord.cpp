/*
 * Stores one student's enrolment in one class and carries it through a coder and into text.
 * Encoding leaves out an absent course or date, and decoding turns the missing key back into an
 * absent value, so a record without them survives the round trip.
 */
#include "MentorixKit/catalog/MXKTemporaryEnrollmentRecord.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKTemporaryEnrollmentRecord, PFObject);

MXKTemporaryEnrollmentRecord::MXKTemporaryEnrollmentRecord(std::string studentIdentifier,
                                                           FWFControlGroupIdentifierRef courseIdentifier,
                                                           std::optional<PFDate> expirationDate)
    : studentIdentifier_(std::move(studentIdentifier)),
      courseIdentifier_(std::move(courseIdentifier)),
      expirationDate_(expirationDate) {}

// A missing student identifier decodes as an empty string rather than failing, so a decoded record
// may name no student.
MXKTemporaryEnrollmentRecord::MXKTemporaryEnrollmentRecord(PFCoder& coder)
    : studentIdentifier_(coder.decodeStringForKey("studentIdentifier").value_or("")),
      courseIdentifier_(coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier")),
      expirationDate_(coder.decodeDateForKey("expirationDate")) {}

void MXKTemporaryEnrollmentRecord::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(PFValue(studentIdentifier_), "studentIdentifier");
  if (courseIdentifier_) coder.encodeObject(courseIdentifier_, "courseIdentifier");
  if (expirationDate_) coder.encodeValue(PFValue(*expirationDate_), "expirationDate");
}

std::string MXKTemporaryEnrollmentRecord::description() const {
  // Expiry is worked out at the moment of the call, so one record can print NO and later YES.
  return PFFormat("%@ (studentIdentifier: %@, courseIdentifier: %@, expirationDate: %@, isExpired: %@)",
                  PFObject::description(), studentIdentifier_,
                  courseIdentifier_ ? courseIdentifier_->stringValue() : std::string("(null)"),
                  expirationDate_ ? PFValue(*expirationDate_).description() : std::string("(null)"),
                  isExpired() ? "YES" : "NO");
}

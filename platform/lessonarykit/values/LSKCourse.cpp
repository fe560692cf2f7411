/*
 * Archives a course field by field under string keys and prints it for logs. The decoding
 * constructor and encodeWithCoder must agree on each key and its kind, or a field is lost between
 * writer and reader.
 */
#include "platform/lessonarykit/values/LSKCourse.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/requests/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKCourse, PFObject);

LSKCourse::LSKCourse(FWFControlGroupIdentifierRef identifier, long type)
    : identifier_(std::move(identifier)), type_(type) {}

LSKCourse::LSKCourse(PFCoder& coder)
    : identifier_(coder.decodeObjectOfClass<FWFControlGroupIdentifier>("identifier")),
      type_(static_cast<long>(lsk_coding::decodeInteger(coder, "type"))),
      name_(coder.decodeStringForKey("name")),
      courseDescription_(coder.decodeStringForKey("courseDescription")) {}

void LSKCourse::encodeWithCoder(PFCoder& coder) const {
  coder.encodeObject(identifier_, "identifier");
  lsk_coding::encodeInteger(coder, type_, "type");
  lsk_coding::encodeString(coder, name_, "name");
  lsk_coding::encodeString(coder, courseDescription_, "courseDescription");
}

std::string LSKCourse::description() const {
  // The identifier may be null, as in a default-built course, so it is tested before its text is
  // taken.
  return PFFormat("<%@: %@ type %ld \"%@\">", className(), identifier_ ? identifier_->stringValue() : "(none)", type_,
                  name_.value_or(""));
}

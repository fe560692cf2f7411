/*
 * Builds, archives and prints the invitation to a class. Both public field constructors end in the
 * longer one, and the archive pair encodeWithCoder and the coder constructor must use the same
 * keys and kinds. The values are set at construction and have no setters, so an invitation changes
 * only by assignment as a whole.
 */
#include "platform/lessonarykit/values/LSKCourseInvitation.h"

#include <algorithm>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/requests/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKCourseInvitation, PFObject);

// The certificate list is stored in an optional that this constructor always fills: an empty
// vector gives a present, empty list, which differs from the absent one of a default-built
// invitation.
LSKCourseInvitation::LSKCourseInvitation(FWFControlGroupIdentifierRef courseIdentifier,
                                         std::optional<std::string> courseName,
                                         std::optional<std::string> courseDescription, std::uint64_t courseMascotType,
                                         std::int64_t courseColorType, std::optional<std::string> mentorixName,
                                         std::optional<PFData> mentorixImageData,
                                         std::vector<PFData> anchorCertificateDatas)
    : courseIdentifier_(std::move(courseIdentifier)),
      courseName_(std::move(courseName)),
      courseDescription_(std::move(courseDescription)),
      courseMascotType_(courseMascotType),
      courseColorType_(courseColorType),
      mentorixName_(std::move(mentorixName)),
      mentorixImageData_(std::move(mentorixImageData)),
      anchorCertificateDatas_(std::move(anchorCertificateDatas)) {}

// Delegates with no picture, so the two constructors cannot drift apart in how they fill the
// fields.
LSKCourseInvitation::LSKCourseInvitation(FWFControlGroupIdentifierRef courseIdentifier,
                                         std::optional<std::string> courseName,
                                         std::optional<std::string> courseDescription, std::uint64_t courseMascotType,
                                         std::int64_t courseColorType, std::optional<std::string> mentorixName,
                                         std::vector<PFData> anchorCertificateDatas)
    : LSKCourseInvitation(std::move(courseIdentifier), std::move(courseName), std::move(courseDescription),
                          courseMascotType, courseColorType, std::move(mentorixName), std::nullopt,
                          std::move(anchorCertificateDatas)) {}

// The initialisers follow the order in which the members are declared, which is the order they run
// in.
LSKCourseInvitation::LSKCourseInvitation(PFCoder& coder)
    : courseIdentifier_(coder.decodeObjectOfClass<FWFControlGroupIdentifier>("courseIdentifier")),
      courseName_(coder.decodeStringForKey("courseName")),
      courseDescription_(coder.decodeStringForKey("courseDescription")),
      // A negative number is no mascot type; it reads as the unknown type 0.
      courseMascotType_(
          static_cast<std::uint64_t>(std::max<std::int64_t>(0, lsk_coding::decodeInteger(coder, "courseMascotType")))),
      courseColorType_(lsk_coding::decodeInteger(coder, "courseColorType")),
      mentorixName_(coder.decodeStringForKey("mentorixName")),
      mentorixImageData_(coder.decodeDataForKey("mentorixImageData")),
      anchorCertificateDatas_(lsk_coding::decodeDatas(coder, "anchorCertificateDatas")) {}

void LSKCourseInvitation::encodeWithCoder(PFCoder& coder) const {
  coder.encodeObject(courseIdentifier_, "courseIdentifier");
  lsk_coding::encodeString(coder, courseName_, "courseName");
  lsk_coding::encodeString(coder, courseDescription_, "courseDescription");
  // The archive helper works on signed integers, hence the cast. Type 3 is written as 3 and comes
  // back as 3 through the clamp in the decoding constructor, which leaves values from 0 up
  // unchanged.
  lsk_coding::encodeInteger(coder, static_cast<std::int64_t>(courseMascotType_), "courseMascotType");
  lsk_coding::encodeInteger(coder, courseColorType_, "courseColorType");
  lsk_coding::encodeString(coder, mentorixName_, "mentorixName");
  lsk_coding::encodeData(coder, mentorixImageData_, "mentorixImageData");
  lsk_coding::encodeList(coder, anchorCertificateDatas_, "anchorCertificateDatas");
}

std::string LSKCourseInvitation::description() const {
  // A null course identifier prints as (none), and an absent course or teacher name as empty text.
  return PFFormat("<%@: %@ \"%@\" from %@>", className(),
                  courseIdentifier_ ? courseIdentifier_->stringValue() : std::string("(none)"),
                  courseName_.value_or(""), mentorixName_.value_or(""));
}

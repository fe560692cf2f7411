/*
 * Carries a user assignment as a task request, written and read field by field under string keys.
 * Each key in encodeWithCoder has to match the one the coding constructor reads, since the two
 * sides share nothing but these names. The base class codes its own part first in both directions.
 */
#include "platform/lessonarykit/LSKAssignUserRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKAssignUserRequest, KXTTaskRequest);

// Members are initialised in the order the class declares them, whatever the order of this list,
// so no initialiser here may lean on another field.
LSKAssignUserRequest::LSKAssignUserRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      groupID_(lsk_coding::decodeInteger(coder, "groupID")),
      userIdentifier_(coder.decodeStringForKey("userIdentifier")),
      displayName_(coder.decodeStringForKey("displayName")),
      givenName_(coder.decodeStringForKey("givenName")),
      familyName_(coder.decodeStringForKey("familyName")),
      imageURL_(coder.decodeStringForKey("imageURL")),
      vorelID_(coder.decodeStringForKey("vorelID")),
      passcodeType_(lsk_coding::decodeInteger(coder, "passcodeType")),
      enrolledCourseIdentifiers_(
          lsk_coding::decodeObjects<FWFControlGroupIdentifier>(coder, "enrolledCourseIdentifiers")) {}

void LSKAssignUserRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  lsk_coding::encodeInteger(coder, groupID_, "groupID");
  lsk_coding::encodeString(coder, userIdentifier_, "userIdentifier");
  lsk_coding::encodeString(coder, displayName_, "displayName");
  lsk_coding::encodeString(coder, givenName_, "givenName");
  lsk_coding::encodeString(coder, familyName_, "familyName");
  lsk_coding::encodeString(coder, imageURL_, "imageURL");
  lsk_coding::encodeString(coder, vorelID_, "vorelID");
  lsk_coding::encodeInteger(coder, passcodeType_, "passcodeType");
  // The constructor reads this list back as FWFControlGroupIdentifier objects, so a change of
  // element type has to be made on both sides.
  lsk_coding::encodeList(coder, enrolledCourseIdentifiers_, "enrolledCourseIdentifiers");
}

/*
 * Registers the request and lists the fields that coding and description() both work from, so a
 * new member has to be added to the list too.
 */
#include "platform/lessonarykit/requests/LSKAssignUserRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKAssignUserRequest, KXTTaskRequest);

// password carries secret() because description() prints from this list.
PF_FIELDS(LSKAssignUserRequest, KXTTaskRequest, PF_FIELD(groupID), PF_FIELD(userIdentifier), PF_FIELD(displayName),
          PF_FIELD(givenName), PF_FIELD(familyName), PF_FIELD(imageURL), PF_FIELD(vorelID), PF_FIELD(password).secret(),
          PF_FIELD(passcodeType),
          PF_FIELD(enrolledCourseIdentifiers))

std::string LSKAssignUserRequest::description() const { return PFFieldsDescription(*this); }

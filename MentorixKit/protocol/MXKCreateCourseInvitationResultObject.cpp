/*
 * Registers the invitation answer as a task result object and lists its single coded field.
 */
#include "MentorixKit/protocol/MXKCreateCourseInvitationResultObject.h"

#include "MentorixKit/protocol/MXKPayloadCoding.h"

PF_REGISTER_CLASS(MXKCreateCourseInvitationResultObject, KXTTaskResultObject);

PF_FIELDS(MXKCreateCourseInvitationResultObject, KXTTaskResultObject, PF_FIELD(invitation))

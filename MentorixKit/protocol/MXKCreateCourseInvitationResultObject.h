#pragma once
// The answer to MXKCreateCourseInvitationRequest: the invitation a device
// would be shown for the class.

#include <memory>

#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"
#include "platform/lessonarykit/values/LSKCourseInvitation.h"

class MXKCreateCourseInvitationResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(std::shared_ptr<LSKCourseInvitation>, invitation, Invitation)
 public:
  MXKCreateCourseInvitationResultObject() = default;
  PF_CODED_FIELDS(MXKCreateCourseInvitationResultObject)
};

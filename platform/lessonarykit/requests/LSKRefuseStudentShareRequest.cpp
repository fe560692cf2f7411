/*
 * Registers the refusal request and lists its three coded fields: the item's name, the error code
 * and the reason text.
 */
#include "platform/lessonarykit/requests/LSKRefuseStudentShareRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKRefuseStudentShareRequest, KXTTaskRequest);

PF_FIELDS(LSKRefuseStudentShareRequest, KXTTaskRequest, PF_FIELD(sharedItemName), PF_FIELD(errorCode),
          PF_FIELD(localizedReason))

std::string LSKRefuseStudentShareRequest::description() const { return PFFieldsDescription(*this); }

#include "platform/kestrix/KXTTaskRequest.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(KXTTaskRequest, PFObject);

KXTTaskRequest::KXTTaskRequest(PFCoder& coder) : handlesNotifications_(coder.decodeBoolForKey("handlesNotifications")) {}

void KXTTaskRequest::encodeWithCoder(PFCoder& coder) const {
  coder.encodeBool(handlesNotifications_, "handlesNotifications");
}

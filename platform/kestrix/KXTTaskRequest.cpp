#include "platform/kestrix/KXTTaskRequest.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(KXTTaskRequest, PFObject);
PF_REGISTER_CLASS(KXTTaskResultObject, PFObject);
PF_REGISTER_CLASS(KXTTaskProgress, PFObject);

KXTTaskRequest::KXTTaskRequest(PFCoder& coder) : handlesNotifications_(coder.decodeBoolForKey("handlesNotifications")) {}

void KXTTaskRequest::encodeWithCoder(PFCoder& coder) const {
  coder.encodeBool(handlesNotifications_, "handlesNotifications");
}

KXTTaskProgress::KXTTaskProgress(PFCoder& coder)
    : totalUnitCount_(coder.decodeInt64ForKey("totalUnitCount")),
      completedUnitCount_(coder.decodeInt64ForKey("completedUnitCount")) {}

void KXTTaskProgress::encodeWithCoder(PFCoder& coder) const {
  coder.encodeInt64(totalUnitCount_, "totalUnitCount");
  coder.encodeInt64(completedUnitCount_, "completedUnitCount");
}

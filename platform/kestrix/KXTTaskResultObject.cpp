#include "platform/kestrix/KXTTaskResultObject.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(KXTTaskResultObject, PFObject);
void KXTTaskResultObject::encodeWithCoder(PFCoder&) const {}

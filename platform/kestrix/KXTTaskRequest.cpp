/*
 * Registers the request base class and codes its stored flag.
 */
#include "platform/kestrix/KXTTaskRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(KXTTaskRequest, PFObject);

PF_ROOT_FIELDS(KXTTaskRequest, PF_FIELD(handlesNotifications).native())

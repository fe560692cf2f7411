/*
 * Registers the open-link request and lists its four coded fields: the link, its display name, the
 * handling apps and the lock flag.
 */
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKOpenURLRequest, KXTTaskRequest);

PF_FIELDS(LSKOpenURLRequest, KXTTaskRequest, PF_FIELD(URL), PF_FIELD(URLDisplayName),
          PF_FIELD(handlingBundleIdentifiers), PF_FIELD(lockInApp))

std::string LSKOpenURLRequest::description() const { return PFFieldsDescription(*this); }

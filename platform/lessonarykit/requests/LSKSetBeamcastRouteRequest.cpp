/*
 * Registers the casting request and lists its three coded fields, with the password marked secret
 * in the field list.
 */
#include "platform/lessonarykit/requests/LSKSetBeamcastRouteRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKSetBeamcastRouteRequest, KXTTaskRequest);

PF_FIELDS(LSKSetBeamcastRouteRequest, KXTTaskRequest, PF_FIELD(routeUID), PF_FIELD(password).secret(),
          PF_FIELD(suppressPasscodePrompt))

std::string LSKSetBeamcastRouteRequest::description() const { return PFFieldsDescription(*this); }

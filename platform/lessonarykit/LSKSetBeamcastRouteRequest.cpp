/*
 * Turns the request into coder entries and back, adding two strings to what the base class codes.
 */
#include "platform/lessonarykit/LSKSetBeamcastRouteRequest.h"

#include "platform/foundation/PFCoder.h"
#include "platform/lessonarykit/LSKPayloadCoding.h"

PF_REGISTER_CLASS(LSKSetBeamcastRouteRequest, KXTTaskRequest);

LSKSetBeamcastRouteRequest::LSKSetBeamcastRouteRequest(PFCoder& coder)
    : KXTTaskRequest(coder),
      routeUID_(coder.decodeStringForKey("routeUID")),
      beamcastPIN_(coder.decodeStringForKey("beamcastPIN")) {}

void LSKSetBeamcastRouteRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
  // Each key must match its read in the constructor; a key renamed on one side leaves that string
  // behind.
  lsk_coding::encodeString(coder, routeUID_, "routeUID");
  lsk_coding::encodeString(coder, beamcastPIN_, "beamcastPIN");
}

/*
 * Registers the route refresh request, which carries nothing beyond what its base class encodes.
 */
#include "platform/lessonarykit/requests/LSKUpdatePickableBeamcastRoutesRequest.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(LSKUpdatePickableBeamcastRoutesRequest, KXTTaskRequest);

void LSKUpdatePickableBeamcastRoutesRequest::encodeWithCoder(PFCoder& coder) const {
  KXTTaskRequest::encodeWithCoder(coder);
}

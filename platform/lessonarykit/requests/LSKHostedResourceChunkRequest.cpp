/*
 * Registers the chunk request and lists its token, offset and length as coded fields; of these,
 * only the token is marked secret.
 */
#include "platform/lessonarykit/requests/LSKHostedResourceChunkRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKHostedResourceChunkRequest, KXTTaskRequest);

PF_FIELDS(LSKHostedResourceChunkRequest, KXTTaskRequest, PF_FIELD(resourceToken).secret(), PF_FIELD(offset),
          PF_FIELD(length))

std::string LSKHostedResourceChunkRequest::description() const { return PFFieldsDescription(*this); }

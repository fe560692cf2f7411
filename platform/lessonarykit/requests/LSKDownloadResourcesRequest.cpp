/*
 * Registers the request and lists its six fields; coding and description() both work from that
 * list, so a new member must be added there as well.
 */
#include "platform/lessonarykit/requests/LSKDownloadResourcesRequest.h"

#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(LSKDownloadResourcesRequest, KXTTaskRequest);

PF_FIELDS(LSKDownloadResourcesRequest, KXTTaskRequest, PF_FIELD(courseIdentifier), PF_FIELD(resources),
          PF_FIELD(resourcesDescription), PF_FIELD(previewImageData), PF_FIELD(openAfterDownloadCompletes),
          PF_FIELD(sourceBundleIdentifier))

std::string LSKDownloadResourcesRequest::description() const { return PFFieldsDescription(*this); }

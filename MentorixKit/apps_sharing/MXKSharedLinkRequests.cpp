/*
 * Makes the four inbox requests archivable by class and field list, and derives the export
 * request's token each time its destination is set, so the two are archived together.
 */
#include "MentorixKit/apps_sharing/MXKSharedLinkRequests.h"

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(MXKUpdateSharedLinksRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKOpenSharedLinkRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKRevealSharedLinkRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKExportSharedLinkRequest, KXTTaskRequest);

// Archived as a set, so nothing may rely on the order of the links after decoding.
PF_FIELDS(MXKUpdateSharedLinksRequest, KXTTaskRequest, PF_FIELD(links).asSet())
PF_FIELDS(MXKOpenSharedLinkRequest, KXTTaskRequest, PF_FIELD(link), PF_FIELD(applicationURL))
PF_FIELDS(MXKRevealSharedLinkRequest, KXTTaskRequest, PF_FIELD(link))
PF_FIELDS(MXKExportSharedLinkRequest, KXTTaskRequest, PF_FIELD(link), PF_FIELD(destinationURL),
          PF_FIELD(sandboxExtension))

void MXKExportSharedLinkRequest::setDestinationURL(std::optional<PFURL> destinationURL) {
  destinationURL_ = std::move(destinationURL);
  // Cleared before the checks below, so an empty or non-file destination can't keep the token of
  // an earlier one.
  sandboxExtension_.reset();
  if (!destinationURL_) return;
  // A non-file destination stays set, but without a token.
  if (!destinationURL_->isFileURL()) {
    mxk_lessonaryGeneral().error("Failed to create sandbox extension for file at URL %{public}@",
                                 destinationURL_->absoluteString());
    return;
  }
  // This computer has no sandbox to extend: the token is the path,
  // zero-terminated, and grants nothing by itself.
  const std::string path = destinationURL_->path();
  PFData token(path.begin(), path.end());
  // The range copy above brings no terminator: "/tmp/a" has 6 bytes and becomes a token of 7.
  token.push_back(0);
  sandboxExtension_ = std::move(token);
  mxk_lessonaryGeneral().info("Issued sandbox extension for export destination %{public}@",
                              destinationURL_->absoluteString());
}

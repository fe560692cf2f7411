#pragma once
// The inbox requests that carry shared links themselves: mark items read
// (update), open, reveal and export one item. The daemon takes only the
// identifier (and, for update, the read flag) of a link a client sends; the
// item it acts on is the one the inbox holds.

#include <optional>
#include <vector>

#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFURL.h"
#include "platform/kestrix/KXTTaskRequest.h"

using MXKSharedLinkCollection = std::optional<std::vector<MXKSharedLinkRef>>;

class MXKUpdateSharedLinksRequest : public KXTTaskRequest {
  // A set in the archive.
  MXK_PAYLOAD_PROPERTY(MXKSharedLinkCollection, links, Links)
 public:
  MXKUpdateSharedLinksRequest() = default;
  PF_CODED_FIELDS(MXKUpdateSharedLinksRequest)
};

class MXKOpenSharedLinkRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKSharedLinkRef, link, Link)
  // None: the default application; else one that handles the item's type.
  MXK_PAYLOAD_PROPERTY(std::optional<PFURL>, applicationURL, ApplicationURL)
 public:
  MXKOpenSharedLinkRequest() = default;
  PF_CODED_FIELDS(MXKOpenSharedLinkRequest)
};

class MXKRevealSharedLinkRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKSharedLinkRef, link, Link)
 public:
  MXKRevealSharedLinkRequest() = default;
  PF_CODED_FIELDS(MXKRevealSharedLinkRequest)
};

class MXKExportSharedLinkRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKSharedLinkRef, link, Link)
  MXK_PAYLOAD_PROPERTY(std::optional<PFData>, sandboxExtension, SandboxExtension)
 public:
  MXKExportSharedLinkRequest() = default;
  PF_CODED_FIELDS(MXKExportSharedLinkRequest)

  const std::optional<PFURL>& destinationURL() const { return destinationURL_; }
  // Also issues the access token for the destination (sandboxExtension).
  void setDestinationURL(std::optional<PFURL> destinationURL);

 private:
  std::optional<PFURL> destinationURL_;
};

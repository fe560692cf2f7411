#pragma once
// The answer to MXKFetchSharedLinksRequest: the links asked for.

#include <memory>
#include <optional>
#include <vector>

#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/kestrix/KXTTaskResultObject.h"

using MXKSharedLinkList = std::optional<std::vector<MXKSharedLinkRef>>;

class MXKFetchSharedLinksResultObject : public KXTTaskResultObject {
  // A set in the archive.
  MXK_PAYLOAD_PROPERTY(MXKSharedLinkList, links, Links)
 public:
  MXKFetchSharedLinksResultObject() = default;
  PF_CODED_FIELDS(MXKFetchSharedLinksResultObject)
};

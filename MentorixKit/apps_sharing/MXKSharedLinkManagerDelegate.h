#pragma once
// Told of the inbox's changes: items deleted, added (only items that were
// stored) and updated.

#include <vector>

#include "MentorixKit/apps_sharing/MXKSharedLink.h"

class MXKSharedLinkManager;

class MXKSharedLinkManagerDelegate {
 public:
  virtual ~MXKSharedLinkManagerDelegate() = default;
  virtual void linkManagerDidDeleteLinks(MXKSharedLinkManager& manager, const std::vector<MXKSharedLinkRef>& links) = 0;
  virtual void linkManagerDidAddLinks(MXKSharedLinkManager& manager, const std::vector<MXKSharedLinkRef>& links) = 0;
  virtual void linkManagerDidUpdateLinks(MXKSharedLinkManager& manager, const std::vector<MXKSharedLinkRef>& links) = 0;
};

#pragma once
// The daemon's shared-links inbox: made with the class session hub on the
// shared container's "SharedLinks" folder, its changes passed on through the
// hub, and shared files fetched from the sending device over its class
// connection.

#include <memory>

class MXKLessonaryManager;
class MXKSharedLinkManager;
class PFObject;

struct MXKDaemonSharedLinkInbox {
  std::shared_ptr<MXKSharedLinkManager> manager;
  // The inbox's delegate, held here: the inbox holds it weakly.
  std::shared_ptr<PFObject> delegate;
};

// Makes the inbox, installs it on the hub and answers what to keep.
MXKDaemonSharedLinkInbox mxk_makeDaemonSharedLinkInbox(const std::shared_ptr<MXKLessonaryManager>& hub);

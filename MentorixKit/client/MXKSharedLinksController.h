#pragma once
// The links and files students shared with the teacher, for one class or
// for all, kept current from the daemon: full fetches on creation,
// (re)connection and after suppressed notifications; the add and update
// notifications fetch just those links, the delete notification drops them
// at once. A link keeps its object across updates (the fetched values are
// taken over), so rows and members bound to it stay valid. "links" is
// observable. Main thread.

#include <memory>
#include <optional>
#include <vector>

#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/protocol/MXKRemoteObjectController.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObservable.h"

class KXTOperation;

class MXKSharedLinksController : public MXKRemoteObjectController, public PFObservable {
 public:
  // No course: the links of every class.
  static std::shared_ptr<MXKSharedLinksController> initWithDaemonProxyCourseIdentifier(
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, FWFControlGroupIdentifierRef courseIdentifier);
  static std::shared_ptr<MXKSharedLinksController> initWithDaemonProxy(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);
  MXKSharedLinksController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy,
                           FWFControlGroupIdentifierRef courseIdentifier);

  // A set: no two links with the same identifier.
  const std::vector<MXKSharedLinkRef>& links() const { return links_; }

  void daemonProxyDidConnect() override { fetchLinks(std::nullopt); }
  void daemonProxyDidResumeNotifications() override { fetchLinks(std::nullopt); }

  PFValue valueForKey(std::string_view key) const override;

 private:
  void start();
  // Nothing: every link.
  void fetchLinks(std::optional<std::vector<PFUUID>> identifiers);
  void fetchDidFinish(const std::shared_ptr<KXTOperation>& operation, bool partial);
  void deleteLinks(const std::vector<PFUUID>& identifiers);
  void setLinks(std::vector<MXKSharedLinkRef> links);

  FWFControlGroupIdentifierRef courseIdentifier_;
  std::vector<MXKSharedLinkRef> links_;
  std::vector<PFCancelableRef> observations_;
};

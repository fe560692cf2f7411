#pragma once
// Keeps the installed-application cache warm for an open class: 30 s after
// a member is added or a member's online state changes, one re-warm asks
// the cache to fetch, from the best online device for each app, every app it
// lacks or holds in an inferior version. Any number of changes within the
// 30 s give one re-warm, which sees the members as they are then. Removing
// members schedules nothing. Main thread; the warmer stops observing, and a
// pending re-warm is dropped, when it goes.

#include <memory>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplicationClassMember.h"
#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFIndexSet.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKApplicationCacheWarmer : public PFObject {
 public:
  static constexpr double kRewarmDelay = 30.0;

  // Observes the provider's members at once (the current ones count as
  // added). `cache` is the shared cache unless given.
  static std::shared_ptr<MXKApplicationCacheWarmer> warmerWithDaemonProxyClassMembersProvider(
      std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy,
      const std::shared_ptr<MXKApplicationClassMemberProviding>& classMembersProvider,
      std::shared_ptr<MXKInstalledApplicationCache> cache = nullptr);

  MXKApplicationCacheWarmer(std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy,
                            const std::shared_ptr<MXKApplicationClassMemberProviding>& classMembersProvider,
                            std::shared_ptr<MXKInstalledApplicationCache> cache);

  const std::vector<MXKApplicationClassMemberRef>& knownClassMembers() const { return knownClassMembers_; }
  bool isScheduled() const { return scheduled_; }

  void scheduleApplicationProviderUpdate();
  void rewarm();

  // The indexed changes of knownClassMembers through which new member
  // lists are applied (members compared by identity).
  void insertKnownClassMembersAtIndexes(const std::vector<MXKApplicationClassMemberRef>& members, const PFIndexSet& indexes);
  void removeKnownClassMembersAtIndexes(const PFIndexSet& indexes);

 private:
  void startObserving();
  void classMembersDidChange();

  std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy_;
  std::weak_ptr<MXKApplicationClassMemberProviding> classMembersProvider_;
  std::shared_ptr<MXKInstalledApplicationCache> cache_;
  std::vector<MXKApplicationClassMemberRef> knownClassMembers_;
  std::vector<PFCancelableRef> memberObservations_;
  PFCancelableRef providerObservation_;
  PFCancelableRef pendingRewarm_;
  bool scheduled_ = false;
};

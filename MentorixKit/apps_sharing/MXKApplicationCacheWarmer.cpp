/*
 * Mirrors a provider's list of class members and, after a delay, has the installed-application
 * cache updated from them. Each new list goes through classMembersDidChange, which applies it as
 * indexed removals and insertions; an insertion or a member's online change calls
 * scheduleApplicationProviderUpdate, whose timer runs rewarm. knownClassMembers_ and
 * memberObservations_ run in parallel, the token at an index belonging to the member at that
 * index, so both must be changed together. The callbacks hold weak pointers and so do not keep the
 * warmer alive.
 */
#include "MentorixKit/apps_sharing/MXKApplicationCacheWarmer.h"

#include <algorithm>

#include "MentorixKit/apps_sharing/MXKApplicationInformationProvider.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"

namespace {
bool warmerContainsMember(const std::vector<MXKApplicationClassMemberRef>& members,
                          const MXKApplicationClassMemberRef& member) {
  return std::find(members.begin(), members.end(), member) != members.end();
}
}  // namespace

// Observation starts here and not in the constructor because startObserving needs a shared pointer
// to the warmer itself, which requires an owner first. A warmer built directly with the
// constructor observes nothing.
std::shared_ptr<MXKApplicationCacheWarmer> MXKApplicationCacheWarmer::warmerWithDaemonProxyClassMembersProvider(
    std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy,
    const std::shared_ptr<MXKApplicationClassMemberProviding>& classMembersProvider,
    std::shared_ptr<MXKInstalledApplicationCache> cache) {
  auto warmer = std::make_shared<MXKApplicationCacheWarmer>(std::move(daemonProxy), classMembersProvider,
                                                            cache ? std::move(cache)
                                                                  : MXKInstalledApplicationCache::sharedCache());
  warmer->startObserving();
  return warmer;
}

MXKApplicationCacheWarmer::MXKApplicationCacheWarmer(
    std::shared_ptr<LSKRequestPerformingProtocol> daemonProxy,
    const std::shared_ptr<MXKApplicationClassMemberProviding>& classMembersProvider,
    std::shared_ptr<MXKInstalledApplicationCache> cache)
    : daemonProxy_(std::move(daemonProxy)), classMembersProvider_(classMembersProvider), cache_(std::move(cache)) {
  PF_PARAMETER_ASSERT(classMembersProvider != nullptr);
  PF_PARAMETER_ASSERT(cache_ != nullptr);
}

void MXKApplicationCacheWarmer::startObserving() {
  PF_ASSERT_MAIN_THREAD();
  auto provider = classMembersProvider_.lock();
  if (!provider) return;
  std::weak_ptr<MXKApplicationCacheWarmer> weak = sharedAs<MXKApplicationCacheWarmer>();
  providerObservation_ = provider->addClassMembersObserver([weak] {
    if (auto self = weak.lock()) self->classMembersDidChange();
  });
  // The observer reports later changes, so the list as it stands is applied by hand; with at least
  // one member this also schedules the first re-warm.
  classMembersDidChange();
}

// Turns the provider's new list into removals and insertions on
// knownClassMembers, by identity. A member whose place among the others
// changed counts as removed and inserted again.
void MXKApplicationCacheWarmer::classMembersDidChange() {
  auto provider = classMembersProvider_.lock();
  if (!provider) return;
  const auto members = provider->classMembers();
  PFIndexSet removed;
  for (std::size_t i = 0; i < knownClassMembers_.size(); ++i)
    if (!warmerContainsMember(members, knownClassMembers_[i])) removed.addIndex(i);
  if (!removed.empty()) removeKnownClassMembersAtIndexes(removed);

  // Known members that are gone were dropped above, so a difference here means another order or a
  // repeated member. Known A, B and a new list B, A give staying B, A: the whole known list is
  // cleared and both are inserted again with new observers.
  std::vector<MXKApplicationClassMemberRef> staying;
  for (const auto& member : members)
    if (warmerContainsMember(knownClassMembers_, member)) staying.push_back(member);
  if (staying != knownClassMembers_)
    removeKnownClassMembersAtIndexes(PFIndexSet::indexSetWithIndexesInRange(0, knownClassMembers_.size()));

  std::vector<MXKApplicationClassMemberRef> inserted;
  PFIndexSet indexes;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!members[i] || warmerContainsMember(knownClassMembers_, members[i])) continue;
    inserted.push_back(members[i]);
    indexes.addIndex(i);
  }
  if (!inserted.empty()) insertKnownClassMembersAtIndexes(inserted, indexes);
}

void MXKApplicationCacheWarmer::insertKnownClassMembersAtIndexes(const std::vector<MXKApplicationClassMemberRef>& members,
                                                                const PFIndexSet& indexes) {
  PF_ASSERT(members.size() == indexes.count(), "There must be an index per member");
  std::weak_ptr<MXKApplicationCacheWarmer> weak = sharedAs<MXKApplicationCacheWarmer>();
  std::size_t next = 0;
  for (std::size_t index : indexes) {
    const auto& member = members[next++];
    auto observation = member->addOnlineObserver([weak] {
      if (auto self = weak.lock()) self->scheduleApplicationProviderUpdate();
    });
    // Ascending indexes are final positions: known A, C and new A, B, C, D insert B at 1, then D
    // at 3. The clamp covers gaps left by skipped null members: in a list of null, A the index 1
    // becomes 0.
    const auto at = static_cast<std::ptrdiff_t>(std::min(index, knownClassMembers_.size()));
    knownClassMembers_.insert(knownClassMembers_.begin() + at, member);
    memberObservations_.insert(memberObservations_.begin() + at, std::move(observation));
  }
  scheduleApplicationProviderUpdate();
}

void MXKApplicationCacheWarmer::removeKnownClassMembersAtIndexes(const PFIndexSet& indexes) {
  // From the back, so that the indexes stay valid.
  for (auto it = indexes.end(); it != indexes.begin();) {
    const std::size_t index = *--it;
    if (index >= knownClassMembers_.size()) continue;
    if (memberObservations_[index]) memberObservations_[index]->cancel();
    knownClassMembers_.erase(knownClassMembers_.begin() + static_cast<std::ptrdiff_t>(index));
    memberObservations_.erase(memberObservations_.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

// The first request starts the timer and later ones return early without pushing it back: changes
// at 0 s and 29 s give one re-warm at 30 s.
void MXKApplicationCacheWarmer::scheduleApplicationProviderUpdate() {
  PF_ASSERT_MAIN_THREAD();
  if (scheduled_) return;
  scheduled_ = true;
  std::weak_ptr<MXKApplicationCacheWarmer> weak = sharedAs<MXKApplicationCacheWarmer>();
  pendingRewarm_ = PFRunLoop::main().scheduleTimer(kRewarmDelay, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->pendingRewarm_.reset();
    self->rewarm();
    self->scheduled_ = false;
  });
}

void MXKApplicationCacheWarmer::rewarm() {
  PF_ASSERT_MAIN_THREAD();
  // The demonstration data bring their own records.
  if (MXK::isSetUp() && MXK::WB()->service<MXKPreferences>()->useSampleData()) return;
  // Built anew for each re-warm, so online states and installed versions are read when the timer
  // fires, not when it was scheduled.
  const MXKApplicationInformationProvider provider(knownClassMembers_);
  cache_->updateCacheWithInformationProvider(provider, daemonProxy_, nullptr);
}

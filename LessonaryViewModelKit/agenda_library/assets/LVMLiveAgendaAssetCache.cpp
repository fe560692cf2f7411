/*
 * Finds or makes the live asset for an agenda asset and keeps two weak indexes to it, one by
 * bookmark and one by file path. A lookup tries the bookmark, then the last-known path, and makes
 * a new asset when neither gives a live match. The subscriptions set up at creation then move the
 * entries whenever the asset publishes another bookmark or location. Because the indexes hold weak
 * references, a found entry must still be locked before use, and expired ones stay until they are
 * replaced or `refresh()` sweeps them.
 */
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAssetCache.h"

#include <optional>

#include "LessonaryViewModelKit/agenda_library/assets/LVMAssetBookmarkResolver.h"
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "platform/foundation/PFAssert.h"

namespace {

// The bookmark as the cross-platform kind live assets hold; a plain one
// keeps its data.
LVMLiveAgendaAsset::BookmarkRef crossPlatformBookmark(const MXKBookmarkURLRef& bookmark) {
  // Returns the same object when the kind already matches. A null bookmark becomes one over empty
  // data, which matters because the bookmark index's hash and equality dereference their keys.
  if (auto cross = std::dynamic_pointer_cast<const MXKCrossPlatformBookmarkURL>(bookmark)) return cross;
  return std::make_shared<MXKCrossPlatformBookmarkURL>(bookmark ? bookmark->data() : PFData());
}

}  // namespace

template <class Map, class Key>
void LVMLiveAgendaAssetCache::move(Map& map, const Key& from, const Key& to) {
  // The weak reference is copied out before the erase, which invalidates `found`. An entry already
  // under `to` is overwritten, and a missing `from` leaves the map as it was.
  auto found = map.find(from);
  if (found == map.end()) return;
  Weak asset = found->second;
  map.erase(found);
  map[to] = asset;
}

std::shared_ptr<LVMLiveAgendaAsset> LVMLiveAgendaAssetCache::liveAssetFrom(const MXKAgendaAsset& agendaAsset) {
  PF_ASSERT_MAIN_THREAD();
  const MXKBookmarkURLRef bookmark = crossPlatformBookmark(agendaAsset.bookmarkURL());
  // An entry whose asset is gone fails the lock and falls through to the path lookup.
  if (auto found = liveAssetsByBookmark_.find(bookmark); found != liveAssetsByBookmark_.end())
    if (auto asset = found->second.lock()) return asset;
  const auto cross = std::static_pointer_cast<const MXKCrossPlatformBookmarkURL>(bookmark);
  std::optional<std::string> path = cross->lastKnownPath();
  // A file at the same place is the same asset only when its identifier
  // agrees: another file put where a moved one was carries another one.
  if (path)
    if (auto found = liveAssetsByURL_.find(*path); found != liveAssetsByURL_.end())
      if (auto asset = found->second.lock(); asset && asset->bookmark()->id() == cross->id()) return asset;

  auto asset = LVMLiveAgendaAsset::make(cross);
  liveAssetsByBookmark_[asset->bookmark()] = asset;
  // A live asset with another identifier may already hold this path. It keeps the entry, and the
  // new asset is then found by its bookmark alone.
  if (path)
    if (auto& entry = liveAssetsByURL_[*path]; entry.expired()) entry = asset;
  attachRekeying(asset, std::move(path), bookmark);
  return asset;
}

void LVMLiveAgendaAssetCache::attachRekeying(const std::shared_ptr<LVMLiveAgendaAsset>& asset,
                                             std::optional<std::string> path, const MXKBookmarkURLRef& bookmark) {
  // Both captures are weak, so the subscriptions keep neither the cache nor the asset alive. The
  // cache must be owned by a `shared_ptr`, or this pointer is empty and no entry follows its
  // asset.
  std::weak_ptr<LVMLiveAgendaAssetCache> weak = weak_from_this();
  std::weak_ptr<LVMLiveAgendaAsset> weakAsset = asset;
  auto subscriptions = std::make_shared<std::vector<pub::AnyCancellable>>();

  // The location entry follows the asset once it has resolved: moved with
  // the file, dropped while it is missing. A location another live asset
  // already holds stays that asset's.
  auto indexed = std::make_shared<std::optional<std::string>>(std::move(path));
  auto reindex = [weak, weakAsset, indexed](const std::optional<PFURL>& url) {
    auto self = weak.lock();
    auto live = weakAsset.lock();
    // Before the first resolution `url` is empty, which would look like a missing file and drop
    // the entry made from the last-known path.
    if (!self || !live || !live->isResolved()) return;
    std::optional<std::string> current = url ? std::optional<std::string>(url->path()) : std::nullopt;
    if (current == *indexed) return;
    // The old entry is erased only if it is this asset's own. For a move from /a/x.pdf to
    // /b/x.pdf, the first key goes, the second is filled if free, and `indexed` becomes /b/x.pdf.
    if (*indexed)
      if (auto found = self->liveAssetsByURL_.find(**indexed);
          found != self->liveAssetsByURL_.end() && found->second.lock() == live)
        self->liveAssetsByURL_.erase(found);
    if (current)
      if (auto& entry = self->liveAssetsByURL_[*current]; entry.expired()) entry = live;
    *indexed = std::move(current);
  };
  subscriptions->push_back(asset->urlPublisher().sink(reindex));
  // A first resolution that finds nothing publishes no location, only the state.
  subscriptions->push_back(asset->statePublisher().sink([weakAsset, reindex](LVMLiveAgendaAsset::State) {
    if (auto live = weakAsset.lock()) reindex(live->url());
  }));

  auto previousBookmark = std::make_shared<MXKBookmarkURLRef>();
  subscriptions->push_back(asset->bookmarkPublisher().sink(
      [weak, bookmark, previousBookmark](const LVMLiveAgendaAsset::BookmarkRef& current) {
        MXKBookmarkURLRef old = std::exchange(*previousBookmark, current);
        auto self = weak.lock();
        if (!self || !current) return;
        // With no previous value, the key to move from is the bookmark the lookup was made with.
        // Later changes move from the last bookmark delivered.
        if (!old) {
          if (!bookmark->isEqual(*current)) move(self->liveAssetsByBookmark_, bookmark, MXKBookmarkURLRef(current));
        } else {
          move(self->liveAssetsByBookmark_, old, MXKBookmarkURLRef(current));
        }
      }));
  // The table ties the subscriptions to the asset's lifetime. The local vector ends with this
  // call, so without the table both indexes would stop following the asset.
  subscriptionsByLiveAsset_.set(*asset, subscriptions);
}

void LVMLiveAgendaAssetCache::refresh() {
  std::erase_if(liveAssetsByURL_, [](const auto& entry) { return entry.second.expired(); });
  std::erase_if(liveAssetsByBookmark_, [](const auto& entry) { return entry.second.expired(); });
  LVM::WB()->assetBookmarkResolver()->refresh();
}

std::size_t LVMLiveAgendaAssetCache::liveURLEntryCount() const {
  return static_cast<std::size_t>(std::count_if(liveAssetsByURL_.begin(), liveAssetsByURL_.end(),
                                                [](const auto& e) { return !e.second.expired(); }));
}

// This can exceed the path count, since an asset with no known path, or whose path another asset
// holds, has just a bookmark entry.
std::size_t LVMLiveAgendaAssetCache::liveBookmarkEntryCount() const {
  return static_cast<std::size_t>(std::count_if(liveAssetsByBookmark_.begin(), liveAssetsByBookmark_.end(),
                                                [](const auto& e) { return !e.second.expired(); }));
}

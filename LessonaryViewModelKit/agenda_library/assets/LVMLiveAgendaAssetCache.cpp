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
  if (auto cross = std::dynamic_pointer_cast<const MXKCrossPlatformBookmarkURL>(bookmark)) return cross;
  return std::make_shared<MXKCrossPlatformBookmarkURL>(bookmark ? bookmark->data() : PFData());
}

}  // namespace

template <class Map, class Key>
void LVMLiveAgendaAssetCache::move(Map& map, const Key& from, const Key& to) {
  auto found = map.find(from);
  if (found == map.end()) return;
  Weak asset = found->second;
  map.erase(found);
  map[to] = asset;
}

std::shared_ptr<LVMLiveAgendaAsset> LVMLiveAgendaAssetCache::liveAssetFrom(const MXKAgendaAsset& agendaAsset) {
  PF_ASSERT_MAIN_THREAD();
  const MXKBookmarkURLRef bookmark = crossPlatformBookmark(agendaAsset.bookmarkURL());
  if (auto found = liveAssetsByBookmark_.find(bookmark); found != liveAssetsByBookmark_.end())
    if (auto asset = found->second.lock()) return asset;
  PFErrorRef error;
  const std::optional<PFURL> url = bookmark->URLWithError(&error);
  if (url)
    if (auto found = liveAssetsByURL_.find(*url); found != liveAssetsByURL_.end())
      if (auto asset = found->second.lock()) return asset;

  auto asset = LVMLiveAgendaAsset::make(std::static_pointer_cast<const MXKCrossPlatformBookmarkURL>(bookmark));
  liveAssetsByBookmark_[asset->bookmark()] = asset;
  if (!url) return asset;
  liveAssetsByURL_[*url] = asset;
  attachRekeying(asset, *url, bookmark);
  return asset;
}

void LVMLiveAgendaAssetCache::attachRekeying(const std::shared_ptr<LVMLiveAgendaAsset>& asset, const PFURL& url,
                                             const MXKBookmarkURLRef& bookmark) {
  std::weak_ptr<LVMLiveAgendaAssetCache> weak = weak_from_this();
  auto subscriptions = std::make_shared<std::vector<pub::AnyCancellable>>();

  auto previousURL = std::make_shared<std::optional<std::optional<PFURL>>>();
  subscriptions->push_back(asset->urlPublisher().sink([weak, url, previousURL](const std::optional<PFURL>& current) {
    const std::optional<std::optional<PFURL>> old = std::exchange(*previousURL, current);
    auto self = weak.lock();
    if (!self) return;
    const std::optional<PFURL> oldURL = old ? *old : std::nullopt;
    if (!current) {
      if (oldURL) self->liveAssetsByURL_.erase(*oldURL);
    } else if (!oldURL) {
      if (*current != url) move(self->liveAssetsByURL_, url, *current);
    } else {
      move(self->liveAssetsByURL_, *oldURL, *current);
    }
  }));

  auto previousBookmark = std::make_shared<MXKBookmarkURLRef>();
  subscriptions->push_back(asset->bookmarkPublisher().sink(
      [weak, bookmark, previousBookmark](const LVMLiveAgendaAsset::BookmarkRef& current) {
        MXKBookmarkURLRef old = std::exchange(*previousBookmark, current);
        auto self = weak.lock();
        if (!self || !current) return;
        if (!old) {
          if (!bookmark->isEqual(*current)) move(self->liveAssetsByBookmark_, bookmark, MXKBookmarkURLRef(current));
        } else {
          move(self->liveAssetsByBookmark_, old, MXKBookmarkURLRef(current));
        }
      }));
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

std::size_t LVMLiveAgendaAssetCache::liveBookmarkEntryCount() const {
  return static_cast<std::size_t>(std::count_if(liveAssetsByBookmark_.begin(), liveAssetsByBookmark_.end(),
                                                [](const auto& e) { return !e.second.expired(); }));
}

#pragma once
// Hands out live agenda assets so that every agenda item and action that
// refers to one file shares one live asset (and so one file observation and
// one security-scoped access). An asset is found by its bookmark or, failing
// that, by its file's location and asset identifier: where the asset's
// bookmark was last known to point until its resolution lands, then where it
// resolved to. Looking up
// never resolves (that searches the disk, off the main thread in the live
// asset). Both indexes follow the live assets as they refresh their
// bookmarks and follow moved files. Live assets are held weakly: one that no
// screen holds goes away.
//
// The document owner (the app) keeps a cache and answers its documents'
// LVMLiveAgendaDocument::liveAssetFor from it. Main thread.

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaAsset.h"
#include "MentorixKit/agenda_model/MXKBookmarkURL.h"
#include "MentorixKit/core/collections/MXKWeakToStrongMapTable.h"
#include "platform/foundation/PFURL.h"
#include "platform/publish/AnyCancellable.h"

class LVMLiveAgendaAsset;

class LVMLiveAgendaAssetCache : public std::enable_shared_from_this<LVMLiveAgendaAssetCache> {
 public:
  LVMLiveAgendaAssetCache() = default;

  // The live asset of the agenda asset's file; never fails.
  std::shared_ptr<LVMLiveAgendaAsset> liveAssetFrom(const MXKAgendaAsset& asset);
  // Drops the entries of gone live assets, and the resolver's failed
  // resolutions.
  void refresh();

  // What tests look at: the entries whose live assets still exist.
  std::size_t liveURLEntryCount() const;
  std::size_t liveBookmarkEntryCount() const;

 private:
  struct BookmarkHash {
    std::size_t operator()(const MXKBookmarkURLRef& bookmark) const { return bookmark->hash(); }
  };
  struct BookmarkEqual {
    bool operator()(const MXKBookmarkURLRef& first, const MXKBookmarkURLRef& second) const {
      return first->isEqual(*second);
    }
  };
  using Weak = std::weak_ptr<LVMLiveAgendaAsset>;

  template <class Map, class Key>
  static void move(Map& map, const Key& from, const Key& to);
  void attachRekeying(const std::shared_ptr<LVMLiveAgendaAsset>& asset, std::optional<std::string> path,
                      const MXKBookmarkURLRef& bookmark);

  // By file path.
  std::map<std::string, Weak> liveAssetsByURL_;
  std::unordered_map<MXKBookmarkURLRef, Weak, BookmarkHash, BookmarkEqual> liveAssetsByBookmark_;
  MXKWeakToStrongMapTable<LVMLiveAgendaAsset, std::shared_ptr<std::vector<pub::AnyCancellable>>>
      subscriptionsByLiveAsset_;
};

#pragma once
// Finds the file of a cloud agenda asset whose bookmark holds no bookmark of
// this device: it walks the bookmark's path inside its cloud container one
// component at a time with metadata queries (each searching the folder found
// so far besides the three cloud scopes), checks that the file found has the
// recorded creation date (within a second), and hands the URL to every
// caller that asked for the asset.
//
// One result per asset UUID, shared by every caller: callers during the
// search share it, later ones get its outcome at once. A bookmark whose cloud
// part changed replaces the result (the callers still waiting are served by
// the new search). A result that found nothing stays until refresh(), which
// drops such results so that the next request searches again.
//
// A search step whose query stays silent for `queryTimeout` seconds of the
// main loop's clock fails the search ("does not exist"), so no caller waits
// for ever. Results are held in a plain map and leave it only when replaced
// or purged, so a running search is never dropped with its waiting callers.
//
// Main thread, except where noted; the registry holds the process's one
// resolver (LVM::WB()->assetBookmarkResolver()).

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFUUID.h"
#include "platform/publish/AnyPublisher.h"

class MXKFileSystemPrimitives;
class PFOperationQueue;

class LVMAssetBookmarkResolver : public std::enable_shared_from_this<LVMAssetBookmarkResolver> {
 public:
  enum class ResolutionError {
    // No file was found along the path (also what a caller gets from a
    // fruitless result found in the cache).
    doesNotExist,
    // A file was found at the path, but it is not the recorded one.
    invalidAsset,
    // No asset UUID, no cloud part, or no local folder for its container.
    invalidBookmark,
  };
  static std::string rawValue(ResolutionError error);
  static std::optional<ResolutionError> resolutionErrorFromRawValue(std::string_view raw);

  using Outcome = std::variant<PFURL, ResolutionError>;
  using Publisher = pub::AnyPublisher<PFURL, ResolutionError>;

  static constexpr double kDefaultQueryTimeout = 30.0;

  // The file system defaults to the process's (MXK::P()->fileSystem()).
  explicit LVMAssetBookmarkResolver(std::shared_ptr<MXKFileSystemPrimitives> fileSystem = nullptr,
                                    double queryTimeout = kDefaultQueryTimeout);
  ~LVMAssetBookmarkResolver();

  // The outcome for the bookmark's asset, as a future registered now: every
  // subscriber gets the same outcome on the main thread. invalidBookmark at
  // once (nothing cached) for a bookmark without UUID, cloud part or
  // container folder.
  std::variant<Publisher, ResolutionError> resolve(const MXKCrossPlatformBookmarkURL& bookmark);
  // Drops the results that found nothing, on the resolver's serial queue;
  // `done` (optional) then runs on the main thread.
  void refresh(std::function<void()> done = nullptr);

  // What tests look at: whether a result is cached for the asset.
  bool hasCachedResult(const PFUUID& assetIdentifier) const;

  class ResolutionResult;
  class MetadataQueryResolver;

 private:
  std::variant<std::shared_ptr<ResolutionResult>, ResolutionError> createResult(
      const PFUUID& identifier, const MXKCrossPlatformBookmarkURL& bookmark,
      const std::shared_ptr<ResolutionResult>& stale);
  std::shared_ptr<ResolutionResult> cachedResult(const PFUUID& identifier) const;
  static PFOperationQueue& operationQueue();

  std::shared_ptr<MXKFileSystemPrimitives> fileSystem_;
  double queryTimeout_;
  mutable std::mutex cacheMutex_;
  std::map<PFUUID, std::shared_ptr<ResolutionResult>> cache_;
  // Only on operationQueue().
  std::set<PFUUID> purgeableAssetIDs_;
};

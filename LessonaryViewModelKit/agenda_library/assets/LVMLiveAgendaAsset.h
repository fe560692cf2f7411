#pragma once
// The observed view of one file attached to an agenda item: it turns the
// asset's cross-device bookmark into a location, holds security-scoped
// access to it, and publishes the file's title, icon, modification date and
// whether it can be found. While the application is in the foreground it
// watches the file (deletion, writes, renames) and re-resolves the bookmark
// when something happens; a coordinated read keeps the bookmark current, and
// `backingAsset` is an agenda asset rebuilt from it, so the agenda can be
// written back with a fresh reference.
//
// Only the live asset cache (LVMLiveAgendaAssetCache) makes them, so every
// user of one file shares one; `empty()` is a placeholder. Main thread.
//
// Resolving a bookmark may search the disk for a moved file (by path, volume
// and identity), so it runs on resolutionQueue() and lands on the main
// thread. Until the first resolution lands the state is `resolving`: neither
// missing nor present, and the title is the bookmark's last-known name.
// Requests made while a resolution runs collapse into one that runs after
// it; a result for a bookmark that changed meanwhile is dropped and the new
// bookmark resolved; a resolution never keeps its asset alive.
//
// On this platform a deleted file that is still open shows as a change of
// its link count, so the file-event mask adds the link event to delete,
// write and rename. Only regular files and folders resolve: a pipe, device
// or socket in a file's place is missing and never opened.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/agenda_model/MXKAgendaAsset.h"
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecycleObserver.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/PostPublished.h"
#include "platform/publish/Published.h"

class MXKImage;
class MXKFileSystemPrimitives;
class PFOperationQueue;

class LVMLiveAgendaAsset : public PFObject, public MXKApplicationLifecycleObserver {
 public:
  enum class State { default_, missing, resolving };
  using BookmarkRef = std::shared_ptr<const MXKCrossPlatformBookmarkURL>;
  using AssetRef = std::shared_ptr<const MXKAgendaAsset>;

  // The open flags of the descriptor the file events are watched on.
  static constexpr std::int32_t kEventOnlyOpenFlags = 0x8000;

  // "Untitled", localized, once per process.
  static const std::string& defaultTitle();
  // The line under a file's title: "Missing", or "Modified %@" with the
  // date in the short date and time styles; nothing while resolving.
  static std::string statusText(State state, const PFDate& dateModified);
  // The serial queue every live asset resolves its bookmark on.
  static PFOperationQueue& resolutionQueue();
  // Only the cache and empty() make live assets.
  static std::shared_ptr<LVMLiveAgendaAsset> make(BookmarkRef bookmark);
  // A new placeholder on every call, for the empty bookmark.
  static std::shared_ptr<LVMLiveAgendaAsset> empty();
  ~LVMLiveAgendaAsset() override;
  std::string className() const override { return "LVMLiveAgendaAsset"; }

  const std::string& title() const { return title_.value(); }
  pub::AnyPublisher<std::string, pub::Never> titlePublisher() const { return title_.publisher(); }
  const std::shared_ptr<MXKImage>& icon() const { return icon_.value(); }
  pub::AnyPublisher<std::shared_ptr<MXKImage>, pub::Never> iconPublisher() const { return icon_.publisher(); }
  const BookmarkRef& bookmark() const { return bookmark_.value(); }
  pub::AnyPublisher<BookmarkRef, pub::Never> bookmarkPublisher() const { return bookmark_.publisher(); }
  const PFDate& dateModified() const { return dateModified_.value(); }
  pub::AnyPublisher<PFDate, pub::Never> dateModifiedPublisher() const { return dateModified_.publisher(); }
  // Its publisher sends only later changes, each after it is stored.
  State state() const { return state_.value(); }
  pub::AnyPublisher<State, pub::Never> statePublisher() { return state_.publisher(); }
  const AssetRef& backingAsset() const { return backingAsset_.value(); }
  pub::AnyPublisher<AssetRef, pub::Never> backingAssetPublisher() const { return backingAsset_.publisher(); }
  // The resolved location (for the cache).
  const std::optional<PFURL>& url() const { return url_.value(); }
  pub::AnyPublisher<std::optional<PFURL>, pub::Never> urlPublisher() const { return url_.publisher(); }
  bool isObservingFile() const { return isObservingFile_; }
  // Whether a resolution has landed (the state is no longer `resolving`; set
  // before the first results are published).
  bool isResolved() const { return hasResolved_; }

  void applicationDidEnterBackground() override { setObservingFile(false); }
  void applicationWillEnterForeground() override { setObservingFile(true); }

 private:
  explicit LVMLiveAgendaAsset(BookmarkRef bookmark);
  // What a resolution found, off the main thread.
  struct Resolution {
    std::optional<PFURL> url;
    bool isStale = false;
    // The bookmark holds no device bookmark of this device yet.
    bool needsResolution = false;
  };
  static Resolution resolveOffMainThread(const MXKCrossPlatformBookmarkURL& bookmark);

  void attach();
  // Resolves the bookmark on the resolution queue (collapsing into the one
  // that runs, if any).
  void update();
  void resolutionDidLand(const BookmarkRef& resolved, const Resolution& resolution);
  void searchCloudContainer();
  void mapState();
  void update(const PFURL& url, bool isStale);
  void remakeFileObservation();
  void setObservingFile(bool observing);
  // The change rule of `url`: access moves with the location.
  void setURL(const std::optional<PFURL>& url);
  void urlDidChange();
  void bookmarkDidChange();
  static bool isForeground();

  std::shared_ptr<MXKFileSystemPrimitives> fileSystem_;
  pub::Published<std::string> title_;
  pub::Published<std::shared_ptr<MXKImage>> icon_{nullptr};
  pub::Published<BookmarkRef> bookmark_;
  pub::Published<PFDate> dateModified_{PFDate::distantPast()};
  pub::PostPublished<State> state_{State::resolving};
  std::optional<State> lastMappedState_;
  pub::Published<AssetRef> backingAsset_;
  pub::Published<std::optional<PFURL>> url_{std::nullopt};
  std::optional<PFURL> lastLocation_;
  std::optional<PFURL> observedLocation_;
  bool isObservingFile_ = false;
  bool isAttached_ = false;
  bool hasResolved_ = false;
  bool resolutionInFlight_ = false;
  bool resolutionPending_ = false;
  bool lookedAgainForUnopened_ = false;
  std::shared_ptr<MXKApplicationLifecycleObserver> lifecycleRelay_;
  pub::AnyCancellable fileObservation_;
  pub::AnyCancellableSet subscriptions_;
};

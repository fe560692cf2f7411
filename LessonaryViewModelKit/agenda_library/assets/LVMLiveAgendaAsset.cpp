/*
 * Keeps the published title, icon, URL, state and dates of an asset in step with the file its
 * bookmark leads to. update() resolves a copy of the bookmark on a serial queue, and
 * resolutionDidLand() takes the answer on the main thread. A URL then goes through update(url,
 * isStale), which opens access to it, reads it under coordination and stores a refreshed bookmark.
 * In the foreground the file is also watched through a descriptor, and its events lead back to
 * update(). The flags for a running and a pending resolution keep each asset to one resolution at
 * a time.
 */
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"

#include <sys/stat.h>

#include "LessonaryViewModelKit/agenda_library/assets/LVMAssetBookmarkResolver.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMSerialQueue.h"
#include "MentorixKit/agenda_store/MXKBookmarkURLResolution.h"
#include "MentorixKit/agenda_store/MXKURLAgendaAssetAdditions.h"
#include "MentorixKit/core/files/MXKFileAccessIntent.h"
#include "MentorixKit/core/files/MXKFileDescriptor.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKURLResources.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecyclePrimitives.h"
#include "MentorixKit/core/primitives/MXKApplicationLifecycleRelay.h"
#include "MentorixKit/core/primitives/MXKApplicationPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/primitives/MXKWorkspaceUIPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKDispatch.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFDateFormatter.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFDispatchSource.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFURLResources.h"

namespace {

// Null if any link of the chain is missing. attach() and the destructor then skip the observer,
// and isForeground() assumes the foreground.
std::shared_ptr<MXKApplicationLifecyclePrimitives> lifecyclePrimitives() {
  auto ui = MXK::P()->UI();
  auto application = ui ? ui->application() : nullptr;
  return application ? application->lifecycle() : nullptr;
}

// Only regular files and folders are assets: a pipe, device or socket in a
// file's place is never opened (opening a pipe waits for a writer, a device
// may act on being opened).
bool isAssetKind(const PFURL& url) {
  // stat() follows symbolic links, so a link is judged by its target. A path that can't be
  // examined is no asset.
  struct stat status {};
  return ::stat(url.path().c_str(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode));
}

std::string titleFor(const std::optional<PFURL>& url, const MXKCrossPlatformBookmarkURL& bookmark) {
  if (url) return mxk_displayName(*url);
  return bookmark.lastKnownDisplayName().value_or(LVMLiveAgendaAsset::defaultTitle());
}

}  // namespace

// The date is used only for a file that was found; a resolving asset has an empty text and a
// missing one a fixed word.
std::string LVMLiveAgendaAsset::statusText(State state, const PFDate& dateModified) {
  if (state == State::resolving) return std::string();
  if (state == State::missing) return LVMLocalizedString("Missing", "Displays date a file was modified");
  static LVMOncePerProcess<std::string> format(
      [] { return LVMLocalizedString("Modified %@", "Displays date a file was modified"); });
  return PFFormat(format.value(), PFDateFormatter::localizedStringFromDate(dateModified, PFDateFormatterStyle::Short,
                                                                           PFDateFormatterStyle::Short));
}

const std::string& LVMLiveAgendaAsset::defaultTitle() {
  static LVMOncePerProcess<std::string> title([] { return LVMLocalizedString("Untitled", "Default file title"); });
  return title.value();
}

// Creation takes two steps because attach() hands out weak references, which don't exist until a
// shared_ptr owns the asset.
std::shared_ptr<LVMLiveAgendaAsset> LVMLiveAgendaAsset::make(BookmarkRef bookmark) {
  PF_ASSERT(bookmark != nullptr, "LVMLiveAgendaAsset: a bookmark is required");
  std::shared_ptr<LVMLiveAgendaAsset> asset(new LVMLiveAgendaAsset(std::move(bookmark)));
  asset->attach();
  return asset;
}

std::shared_ptr<LVMLiveAgendaAsset> LVMLiveAgendaAsset::empty() {
  return make(MXKCrossPlatformBookmarkURL::emptyCrossPlatformURL());
}

PFOperationQueue& LVMLiveAgendaAsset::resolutionQueue() {
  static const std::shared_ptr<PFOperationQueue> queue = lvm_makeSerialQueue("com.vorel.lessonary.assetResolution");
  return *queue;
}

// Nothing here touches the disk: the title is what the bookmark's bytes
// remember until the first resolution lands.
LVMLiveAgendaAsset::LVMLiveAgendaAsset(BookmarkRef bookmark)
    : fileSystem_(MXK::P()->fileSystem()),
      title_(LVMLiveAgendaAsset::defaultTitle()),
      bookmark_(bookmark),
      backingAsset_(std::make_shared<MXKAgendaAsset>(bookmark)) {
  PF_ASSERT_MAIN_THREAD();
  title_.set(titleFor(std::nullopt, *bookmark));
}

void LVMLiveAgendaAsset::attach() {
  isAttached_ = true;
  // In the foreground this starts the first resolution. There is no URL to watch yet, so the
  // observation is made when the resolution lands.
  setObservingFile(isForeground());
  if (auto lifecycle = lifecyclePrimitives()) {
    // The relay refers to the asset weakly and is kept so that the destructor can remove this same
    // observer.
    lifecycleRelay_ = std::make_shared<MXKApplicationLifecycleRelay>(weakAs<LVMLiveAgendaAsset>());
    lifecycle->addLifecycleObserver(lifecycleRelay_);
  }
  if (!resolutionInFlight_) update();  // in the background nothing else asks
}

// Runs on the resolution queue and touches no member of the asset. A location that is neither a
// regular file nor a folder is reported like one that wasn't found.
LVMLiveAgendaAsset::Resolution LVMLiveAgendaAsset::resolveOffMainThread(const MXKCrossPlatformBookmarkURL& bookmark) {
  Resolution resolution;
  if (auto resolved = mxk_resolveBookmarkURL(bookmark); resolved && isAssetKind(resolved.value().first)) {
    resolution.url = resolved.value().first;
    resolution.isStale = resolved.value().second;
  }
  // Read after the resolving call, since that call can change the bookmark object.
  resolution.needsResolution = bookmark.needsResolution();
  return resolution;
}

// Requests made while a resolution is running are merged: three calls during one run lead to a
// single further run.
void LVMLiveAgendaAsset::update() {
  PF_ASSERT_MAIN_THREAD();
  if (resolutionInFlight_) {
    resolutionPending_ = true;
    return;
  }
  resolutionInFlight_ = true;
  // The worker resolves a copy: resolution loads the device bookmark into
  // the object it resolves, and the main thread goes on reading this one.
  BookmarkRef resolved = bookmark();
  std::shared_ptr<const MXKCrossPlatformBookmarkURL> copy =
      MXKCrossPlatformBookmarkURL::initWithDictionary(resolved->dictionaryValue());
  std::weak_ptr<LVMLiveAgendaAsset> weak = weakAs<LVMLiveAgendaAsset>();
  resolutionQueue().addOperationWithBlock([weak, resolved, copy] {
    // A copy that couldn't be made lands as an empty resolution, so that resolutionInFlight_ is
    // reset in this case too.
    Resolution resolution = copy ? resolveOffMainThread(*copy) : Resolution{};
    PFRunLoop::main().performBlock([weak, resolved, resolution] {
      if (auto self = weak.lock()) self->resolutionDidLand(resolved, resolution);
    });
  });
}

void LVMLiveAgendaAsset::resolutionDidLand(const BookmarkRef& resolved, const Resolution& resolution) {
  // Reset first, because the update() calls below would otherwise only mark themselves as pending.
  resolutionInFlight_ = false;
  if (!resolved->isEqual(*bookmark())) {
    // Found for a bookmark this asset no longer holds: the current one is
    // resolved instead (which also serves any request made meanwhile).
    resolutionPending_ = false;
    update();
    return;
  }
  const bool first = !hasResolved_;
  hasResolved_ = true;
  // An unchanged URL that isn't stale makes update(url, isStale) return at once. With no URL the
  // watching stops, and a later find in the foreground turns it on again.
  if (resolution.url) {
    update(*resolution.url, resolution.isStale);
  } else {
    setURL(std::nullopt);
    setObservingFile(false);
  }
  mapState();  // a first resolution that finds nothing changes no location
  bool lookAgain = false;
  // The observation lags behind the URL after the first resolution, after a move and after a
  // failed open.
  if (isObservingFile_ && observedLocation_ != url_.value()) {
    remakeFileObservation();
    // A file that went between the search and now cannot be watched: it is
    // looked for again, once, so that it shows as missing.
    lookAgain = url_.value() && !observedLocation_ && !std::exchange(lookedAgainForUnopened_, true);
  }
  // Allows another retry once a file is watched or the asset is missing. If the open fails twice
  // in a row, the second pass finds the flag set and asks no more, which prevents an endless loop.
  if (observedLocation_ || !url_.value()) lookedAgainForUnopened_ = false;
  // The cloud is searched once per asset, after its first resolution, and only if the bookmark
  // asks for it.
  if (first && resolution.needsResolution) searchCloudContainer();
  // The exchange stands first so that the pending flag is cleared even when lookAgain alone would
  // do; both reasons together cause one update.
  if (std::exchange(resolutionPending_, false) || lookAgain) update();
}

void LVMLiveAgendaAsset::searchCloudContainer() {
  auto resolution = LVM::WB()->assetBookmarkResolver()->resolve(*bookmark());
  // A refused bookmark, like a search that fails later, leaves the asset in the state the local
  // resolution gave it.
  auto* publisher = std::get_if<LVMAssetBookmarkResolver::Publisher>(&resolution);
  if (!publisher) return;
  std::weak_ptr<LVMLiveAgendaAsset> weak = weakAs<LVMLiveAgendaAsset>();
  publisher
      ->sink([](const pub::Completion<LVMAssetBookmarkResolver::ResolutionError>&) {},
             [weak](const PFURL& url) {
               // Passed as stale so that the bookmark is rebuilt from the URL found, even if the
               // asset already shows that URL.
               if (auto self = weak.lock()) self->update(url, true);
             })
      .storeIn(subscriptions_);
}

LVMLiveAgendaAsset::~LVMLiveAgendaAsset() {
  if (lifecycleRelay_)
    if (auto lifecycle = lifecyclePrimitives()) lifecycle->removeLifecycleObserver(lifecycleRelay_);
  isObservingFile_ = false;
  fileObservation_.cancel();
  // Ends the access that setURL() started last.
  if (lastLocation_) fileSystem_->stopAccessingBookmarkURL(*lastLocation_);
  lastLocation_.reset();
}

// Without lifecycle information the app counts as being in the foreground, so files are still
// watched.
bool LVMLiveAgendaAsset::isForeground() {
  auto lifecycle = lifecyclePrimitives();
  return lifecycle ? lifecycle->isApplicationForegrounded() : true;
}

// Pairs each start of access with one stop. The early return for an unchanged URL matters for
// this, as a second start would have no matching stop.
void LVMLiveAgendaAsset::setURL(const std::optional<PFURL>& url) {
  if (url == lastLocation_) return;
  if (lastLocation_) fileSystem_->stopAccessingBookmarkURL(*lastLocation_);
  if (url) fileSystem_->startAccessingBookmarkURL(*url);
  lastLocation_ = url;
  url_.set(url);
  urlDidChange();
}

// Before the first resolution has landed, a missing URL doesn't mean a missing file, so the state
// is left alone. Later only real changes are published.
void LVMLiveAgendaAsset::mapState() {
  if (!hasResolved_) return;
  const State state = url_.value() ? State::default_ : State::missing;
  if (lastMappedState_ != state) {
    lastMappedState_ = state;
    state_.set(state);
  }
}

// A file that goes missing loses its icon but keeps its last title and backing asset, so it can
// still be shown by name.
void LVMLiveAgendaAsset::urlDidChange() {
  const std::optional<PFURL> url = url_.value();
  if (url) title_.set(mxk_displayName(*url));
  if (!url) {
    icon_.set(nullptr);
  } else if (auto ui = MXK::P()->UI(); ui && ui->workspaceUI()) {
    std::weak_ptr<LVMLiveAgendaAsset> weak = weakAs<LVMLiveAgendaAsset>();
    // The icon may come after the asset is gone, hence the weak reference; a null image leaves the
    // current icon in place.
    ui->workspaceUI()->iconForURLCompletion(*url, [weak](std::shared_ptr<MXKImage> image) {
      if (!image) return;
      if (auto self = weak.lock()) self->icon_.set(image);
    });
  }
  mapState();
  if (url) {
    auto asset = std::make_shared<MXKAgendaAsset>(bookmark());
    if (!backingAsset_.value() || !backingAsset_.value()->isEqual(*asset)) backingAsset_.set(asset);
  }
}

// Follows each refreshed bookmark. If the attributes can't be read, the previous modification date
// stays, and an equal date isn't published again.
void LVMLiveAgendaAsset::bookmarkDidChange() {
  const std::optional<PFURL> url = url_.value();
  if (!url) return;
  PFErrorRef error;
  auto resources = fileSystem_->resourceValuesForKeysFromURL({PFURLContentModificationDateKey}, *url, &error);
  if (auto date = resources ? resources->lastModificationDate() : std::nullopt;
      date && date->timeIntervalSinceReferenceDate() != dateModified().timeIntervalSinceReferenceDate())
    dateModified_.set(*date);
  if (!isAttached_) return;  // creation's asset stands until the first change
  auto asset = std::make_shared<MXKAgendaAsset>(bookmark());
  if (!backingAsset_.value()->isEqual(*asset)) backingAsset_.set(asset);
}

void LVMLiveAgendaAsset::setObservingFile(bool observing) {
  if (observing == isObservingFile_) return;
  isObservingFile_ = observing;
  if (observing) {
    // The file may have moved or changed while nobody watched, so it is looked up again. The known
    // location is watched right away, without waiting for the answer.
    update();
    remakeFileObservation();
  } else {
    fileObservation_.cancel();
    fileObservation_ = pub::AnyCancellable();
    observedLocation_.reset();
  }
}

// Shows the URL at once and refreshes the bookmark when the coordinated read completes.
void LVMLiveAgendaAsset::update(const PFURL& url, bool isStale) {
  if (url_.value() == url && !isStale) return;
  setURL(url);
  auto intent = fileSystem_->readingIntentForURLOptions(url, 0);
  // The read holds the asset until its completion has run.
  fileSystem_->coordinateAccessWithIntentsQueueByAccessor(
      {intent}, PFOperationQueue::mainQueue(),
      [self = sharedAs<LVMLiveAgendaAsset>(), url, intent, isStale](PFErrorRef error) {
        // Another URL may have been set while the read was waiting; its own read then supplies the
        // bookmark.
        if (self->url_.value() != url) return;
        // After an error the bookmark is still rebuilt, from the URL asked for instead of the
        // intent's.
        PFURL read = url;
        if (error) {
          mxk_lessonaryAssetResolver().error(
              "Failed to coordinate access to agenda asset '%{public}s':\n    %{public}@", url.lastPathComponent(),
              error);
        } else {
          read = intent->URL();
        }
        // If this fails, the old bookmark and modification date stay in place.
        auto refreshed = MXKCrossPlatformBookmarkURL::initWithURL(read, self->bookmark());
        if (refreshed) {
          self->bookmark_.set(refreshed.value());
          self->bookmarkDidChange();
        }
        if (!isForeground()) return;
        // Turning the watch on starts another resolution. It ends there if it finds the same URL
        // and isn't stale, so the two methods don't call each other for ever.
        if (!self->isObservingFile_) {
          self->setObservingFile(true);
        } else if (isStale) {
          // A stale bookmark can mean another file at the same path, while the open descriptor
          // still belongs to the old one, so it is opened anew.
          self->remakeFileObservation();
        }
      });
}

// Drops the old observation before opening a new one. After a failed open observedLocation_ stays
// empty, which tells resolutionDidLand() that the file couldn't be watched.
void LVMLiveAgendaAsset::remakeFileObservation() {
  fileObservation_.cancel();
  fileObservation_ = pub::AnyCancellable();
  observedLocation_.reset();
  const std::optional<PFURL> url = url_.value();
  if (!url) return;
  PFErrorRef error;
  std::shared_ptr<MXKFileDescriptor> descriptor = fileSystem_->openURLOptions(*url, kEventOnlyOpenFlags, &error);
  if (!descriptor) return;
  observedLocation_ = url;
  auto fileSystem = fileSystem_;
  // The closure holds the file system and the descriptor itself, so it doesn't depend on the
  // asset's lifetime.
  Publishers::MXKDispatch<> events([fileSystem, descriptor] {
    auto source = fileSystem->dispatchSourceForFileDescriptorOptions(
        *descriptor,
        PFDispatchSource::Delete | PFDispatchSource::Write | PFDispatchSource::Rename | PFDispatchSource::Link);
    // The descriptor is closed in the cancel handler because a dispatch source must be finished
    // with a descriptor before it is closed.
    if (source) source->setCancelHandler([descriptor] { descriptor->close(); });
    return source;
  });
  std::weak_ptr<LVMLiveAgendaAsset> weak = weakAs<LVMLiveAgendaAsset>();
  // The kind of event isn't looked at: each one resolves the bookmark again, which shows whether
  // the file is still there or has moved.
  fileObservation_ = events.sink([weak](const PFVoid&) {
    if (auto self = weak.lock()) self->update();
  });
}

/*
 * Watches the restrictions file and tells registered delegates when its contents change. A file
 * event leads to a re-read, a comparison with the last contents seen, and then the notifications;
 * restriction questions bypass that copy and read the file again. Since the file or its folders
 * may not exist yet, the watch sits on the nearest existing folder and is moved as folders appear.
 * Delegates are held weakly, and the list is touched only on the main thread.
 */
#include "platform/lessonarykit/configuration/LSKRestrictionsObserver.h"

#include <algorithm>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileEventSource.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/lessonarykit/configuration/LSKConfigurationFiles.h"
#include "platform/lessonarykit/configuration/LSKFeatureDataStore.h"
#include "platform/lessonarykit/LSKLoggers.h"

namespace {
// A restrictions file is a small property list; anything bigger is not read.
constexpr std::size_t kMaximumFileLength = 1u << 20;

std::optional<PFData> contentsOf(const std::string& path) {
  return PFFileManager::defaultManager().contentsAtPath(path, kMaximumFileLength);
}
}  // namespace

LSKRestrictionsObserver& LSKRestrictionsObserver::sharedObserver() {
  PF_ASSERT_MAIN_THREAD();
  // Never destroyed: its delegates remove themselves as they go, and some
  // go while the process exits, after statics made before them (the view
  // models the app's registry holds).
  static auto* observer =
      new LSKRestrictionsObserver(PFPathByAppendingComponent(LSKConfigurationDirectory(), LSKRestrictionsFileName));
  return *observer;
}

LSKRestrictionsObserver::LSKRestrictionsObserver(std::string path)
    : path_(std::move(path)), lastContents_(contentsOf(path_)) {
  watchNearestFolder();
}

void LSKRestrictionsObserver::addDelegate(const std::shared_ptr<LSKRestrictionsObserverDelegate>& delegate) {
  PF_ASSERT_MAIN_THREAD();
  if (delegate) delegates_.push_back(delegate);
}

void LSKRestrictionsObserver::removeDelegate(const LSKRestrictionsObserverDelegate* delegate) {
  PF_ASSERT_MAIN_THREAD();
  // Expired entries are dropped along with the requested one. A delegate removing itself from its
  // destructor can no longer be locked, so it is the expiry test that clears it.
  std::erase_if(delegates_, [&](const auto& weak) {
    auto strong = weak.lock();
    return !strong || strong.get() == delegate;
  });
}

LSKRestrictionValue LSKRestrictionsObserver::boolRestrictionForFeature(const std::string& feature) const {
  return LSKFileFeatureDataStore(path_).boolRestrictionForFeature(feature);
}

bool LSKRestrictionsObserver::isLessonaryScreenObservationAllowed() const {
  // Only an explicit false forbids observation; NotSet, which also covers a missing or unreadable
  // file, counts as allowed.
  return boolRestrictionForFeature(LSKRestrictions::lessonaryScreenObservationAllowed) !=
         LSKRestrictionValue::NotAllowed;
}

void LSKRestrictionsObserver::checkForChanges() {
  PF_ASSERT_MAIN_THREAD();
  auto contents = contentsOf(path_);
  // Folder events also fire for unrelated files, so equal contents end here. An absent file is an
  // empty optional, so creating or deleting the file counts as a change.
  if (contents == lastContents_) return;
  // Stored before delegates are called, so a nested check from a delegate finds nothing new and
  // does not notify twice.
  lastContents_ = std::move(contents);
  // Iterating over a copy lets a delegate add or remove delegates during its callback without
  // invalidating the loop.
  auto delegates = delegates_;
  for (const auto& weak : delegates)
    if (auto delegate = weak.lock()) delegate->restrictionsDidChange(*this);
  std::erase_if(delegates_, [](const auto& weak) { return weak.expired(); });
}

void LSKRestrictionsObserver::watchNearestFolder() {
  auto& files = PFFileManager::defaultManager();
  std::string folder = PFPathByDeletingLastPathComponent(path_);
  bool isDirectory = false;
  // Climbs until a real directory is found. For /a/b/c/file with only /a present, it tries /a/b/c,
  // then /a/b, and settles on /a.
  while (!(files.fileExistsAtPath(folder, &isDirectory) && isDirectory)) {
    std::string parent = PFPathByDeletingLastPathComponent(folder);
    if (parent == folder || parent.empty()) return;  // nothing above exists to watch
    folder = std::move(parent);
  }
  // Runs after each event, so an unchanged folder keeps its existing watch instead of getting a
  // new one.
  if (watch_ && folder == watchedFolder_) return;
  auto watch = PFFileEventSource::watchPath(folder, PFFileEventSource::All, [this](std::uint32_t) {
    checkForChanges();
    watchNearestFolder();  // the file's own folder may have been made meanwhile
  });
  if (!watch) {
    lsk_lessonaryConfiguration().error("Failed to watch %{public}@ for restriction changes: %{public}@", folder,
                                       watch.error()->verboseDescription());
    return;
  }
  // Recorded only once the new watch exists; after a failure the previous folder and watch stay
  // paired, and the next event tries again.
  watchedFolder_ = folder;
  watch_ = watch.value();
}

/*
 * Keeps the inbox of shared links: takes shares in, holds them to bounds, stores them and tells a
 * weakly held delegate what changed. A share reaches the main run loop, is tied to a student and
 * the active course, and is then either stored at once as a web link or handed to the downloader
 * with its room reserved until the download ends. Links are read from the store into a cache that
 * later writes keep in step, and lookups hand out copies. Trashed documents are followed through
 * bookmarks, kept in memory and in an optional second store.
 */
#include "MentorixKit/apps_sharing/MXKSharedLinkManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "MentorixKit/apps_sharing/MXKSharedLinkContext.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkManagerDelegate.h"
#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKDeviceToStudentMapping.h"
#include "MentorixKit/core/files/MXKBookmarkData.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKObjectStoring.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/resources/LSKResource.h"
#include "platform/lessonarykit/values/LSKStudentShareUserInfoKeys.h"

namespace {

std::string sharedLinkManagerIdentifierText(const MXKSharedLink& link) {
  return link.identifier() ? link.identifier()->UUIDString() : std::string("(null)");
}

// Whether `path` names an item directly inside `folder` (both resolved).
bool sharedLinkManagerPathLiesIn(const std::string& path, const std::string& folder) {
  // Only the parent is resolved, so the item is judged by the folder it lies in, even when it is
  // itself a symbolic link. For the folder "/t", "/t/a.pdf" lies inside and "/t/b/a.pdf" does not.
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  char* resolvedFolder = ::realpath(folder.c_str(), nullptr);
  char* resolvedParent = ::realpath(path.substr(0, slash).c_str(), nullptr);
  // Both must resolve: a folder that does not exist gives null, and two nulls must not count as
  // equal.
  const bool inside = resolvedFolder && resolvedParent && std::string(resolvedParent) == std::string(resolvedFolder);
  std::free(resolvedFolder);
  std::free(resolvedParent);
  return inside;
}

std::uint64_t sharedLinkManagerSaturatingSum(std::uint64_t a, std::uint64_t b) {
  // The test subtracts, so it cannot overflow itself. A sum past the largest value stays at that
  // value; wrapped round to a small number, it would slip under the bounds it is compared with.
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// What the item keeps on disk: its document (when it is the inbox's own)
// and its preview.
std::uint64_t sharedLinkManagerStoredBytes(const MXKSharedLink& link) {
  std::uint64_t bytes = 0;
  const auto add = [&](const std::optional<PFURL>& url) {
    struct stat item {};
    // Only regular files count, by their own size. A missing file adds nothing, and lstat does not
    // follow a symbolic link to the size of its target.
    if (url && url->isFileURL() && ::lstat(url->path().c_str(), &item) == 0 && S_ISREG(item.st_mode))
      bytes = sharedLinkManagerSaturatingSum(bytes, static_cast<std::uint64_t>(item.st_size));
  };
  if (link.storedFileLiesInResources()) add(link.URL());
  add(link.previewImageURL());
  return bytes;
}

// What the device is told when a file did not arrive and there is no more exact refusal; the
// underlying error goes to the log only.
PFErrorRef sharedLinkManagerUndeliveredFileError() {
  return LSKErrorWithCodeAndUserInfo(
      LSKErrorFileCopyFailed,
      {{PFLocalizedDescriptionKey, PFValue(std::string("The teacher’s computer could not receive this file. Share it again."))}});
}

}  // namespace

std::shared_ptr<MXKSharedLinkManager> MXKSharedLinkManager::make(std::shared_ptr<MXKObjectStoring> store,
                                                                 std::shared_ptr<MXKObjectStoring> trashedBookmarks) {
  // Observing starts after construction because it takes a weak pointer to the manager, which
  // needs a shared pointer that already owns it.
  auto manager = std::make_shared<MXKSharedLinkManager>(std::move(store), std::move(trashedBookmarks));
  manager->startObserving();
  return manager;
}

MXKSharedLinkManager::MXKSharedLinkManager(std::shared_ptr<MXKObjectStoring> store,
                                           std::shared_ptr<MXKObjectStoring> trashedBookmarks)
    : store_(std::move(store)), trashedBookmarkStore_(std::move(trashedBookmarks)) {
  PF_PARAMETER_ASSERT(store_);
  loadTrashedBookmarks();
}

MXKSharedLinkManager::~MXKSharedLinkManager() {
  // Null when observing was never started.
  if (shareObservation_) shareObservation_->cancel();
}

void MXKSharedLinkManager::startObserving() {
  // The observer and the blocks hold the manager weakly: the manager owns the observation, so a
  // strong reference would keep both alive for good.
  std::weak_ptr<MXKSharedLinkManager> weak = sharedAs<MXKSharedLinkManager>();
  shareObservation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      LSKStudentDidShareURLNotificationName, nullptr, nullptr, [weak](const PFNotification& notification) {
        auto self = weak.lock();
        if (!self) return;
        // The connection re-posts what its device sent with the device's record.
        std::string deviceIdentifier;
        // A sender that is no device leaves the identifier empty, and the intake drops such a
        // share.
        if (auto device = std::dynamic_pointer_cast<LSKDevice>(notification.object))
          deviceIdentifier = device->identifier().value_or("");
        auto userInfo = notification.userInfo;
        // The intake asserts the main thread, whichever thread the notification was posted on.
        // Identifier and user info are captured by value, as the notification may be gone when the
        // block runs.
        PFRunLoop::main().performBlock([weak, deviceIdentifier, userInfo] {
          if (auto manager = weak.lock()) manager->deviceDidShareLink(deviceIdentifier, userInfo);
        });
      });
  PFRunLoop::main().performBlock([weak] {
    if (auto manager = weak.lock()) manager->collectGarbage();
  });
}

// --- Reading ---

std::map<PFUUID, MXKSharedLinkRef>& MXKSharedLinkManager::keptLinks() const {
  // The store is read on first use only; from then on addLinks and removeLinksWithIdentifiers keep
  // the map up to date.
  if (keptLinks_) return *keptLinks_;
  PFErrorRef error;
  auto keys = store_->allKeys(&error);
  if (!keys) {
    mxk_lessonaryGeneral().error("Failed to fetch all link identifiers. Error: %{public}@", PFVerboseDescription(error));
    // Not kept: the next read asks the store again.
    static std::map<PFUUID, MXKSharedLinkRef> none;
    // The map is handed out as a changeable reference, so whatever an earlier caller put into it
    // is cleared first.
    none.clear();
    return none;
  }
  std::map<PFUUID, MXKSharedLinkRef> links;
  for (const auto& key : *keys) {
    auto identifier = PFUUID::fromString(key);
    // Only the canonical form names an entry: any other file is not one.
    if (!identifier || identifier->UUIDString() != key) {
      mxk_lessonaryGeneral().error("Failed to create UUID from string %{public}@", key);
      continue;
    }
    // Names the one class this entry may be decoded as.
    PFValue value = store_->storedValueForKeyOfClasses(key, {"MXKSharedLink"}, &error);
    auto link = value.objectAs<MXKSharedLink>();
    if (!link) {
      if (error)
        mxk_lessonaryGeneral().error("Failed to fetch link with identifier %{public}@. Error: %{public}@", key,
                                     PFVerboseDescription(error));
      continue;
    }
    // An entry must be the item it is filed under.
    if (link->identifier() != identifier) {
      mxk_lessonaryGeneral().error("Manifest entry %{public}@ holds another link; ignoring it", key);
      continue;
    }
    links.emplace(*identifier, std::move(link));
  }
  // Set only after the whole pass, so no caller sees a half-filled map. Entries skipped above stay
  // in the store but are neither listed nor counted against the bounds.
  keptLinks_ = std::move(links);
  return *keptLinks_;
}

MXKSharedLinkManager::Identifiers MXKSharedLinkManager::allLinkIdentifiers() const {
  Identifiers identifiers;
  for (const auto& [identifier, link] : keptLinks()) identifiers.insert(identifier);
  return identifiers;
}

MXKSharedLinkManager::Links MXKSharedLinkManager::allLinks() const {
  return linksMatchingPredicate([](const MXKSharedLink&) { return true; });
}

MXKSharedLinkRef MXKSharedLinkManager::linkWithIdentifier(const PFUUID& identifier) const {
  const auto& links = keptLinks();
  auto found = links.find(identifier);
  // A copy, so changing it leaves the cache alone; a change takes effect only through addLinks.
  return found == links.end() ? nullptr : found->second->copy();
}

MXKSharedLinkManager::Links MXKSharedLinkManager::linksWithIdentifiers(const Identifiers& identifiers) const {
  Links links;
  // Identifiers the inbox does not hold are left out without an error, so the result may be
  // shorter than the request.
  for (const auto& identifier : identifiers)
    if (auto link = linkWithIdentifier(identifier)) links.push_back(std::move(link));
  return links;
}

MXKSharedLinkManager::Links MXKSharedLinkManager::linksMatchingPredicate(
    const std::function<bool(const MXKSharedLink&)>& predicate) const {
  PF_PARAMETER_ASSERT(predicate);
  Links links;
  // The predicate sees the cached item itself and must not add or remove links, as that would
  // change the map during the walk.
  for (const auto& [identifier, link] : keptLinks())
    if (predicate(*link)) links.push_back(link->copy());
  return links;
}

MXKSharedLinkManager::Links MXKSharedLinkManager::linksForCourseIdentifier(
    const FWFControlGroupIdentifier& courseIdentifier) const {
  return linksMatchingPredicate([&](const MXKSharedLink& link) {
    // A link without a course belongs to none and is never matched.
    return link.courseIdentifier() && link.courseIdentifier()->isEqual(courseIdentifier);
  });
}

// --- Writing ---

MXKSharedLinkManager::Links MXKSharedLinkManager::addLinks(const Links& links) {
  // Returns only what the store accepted, and callers announce just that. One failure does not
  // stop the links after it.
  Links stored;
  for (const auto& link : links) {
    if (!link || !link->identifier()) continue;
    PFErrorRef error;
    if (store_->setStoredValueForKey(PFValue(std::static_pointer_cast<PFObject>(link)), link->identifier()->UUIDString(),
                                     &error)) {
      // A copy: the caller may change its item after this.
      if (keptLinks_) (*keptLinks_)[*link->identifier()] = link->copy();
      // The document or preview may have changed with the link, so its size is measured again when
      // next needed.
      keptBytes_.erase(*link->identifier());
      stored.push_back(link);
    } else
      mxk_lessonaryGeneral().error("Failed to add link %{public}@. Error: %{public}@",
                                   sharedLinkManagerIdentifierText(*link), PFVerboseDescription(error));
  }
  return stored;
}

void MXKSharedLinkManager::removeLinksWithIdentifiers(const Identifiers& identifiers) {
  for (const auto& identifier : identifiers) {
    PFErrorRef error;
    if (!store_->removeStoredValueForKey(identifier.UUIDString(), &error))
      mxk_lessonaryGeneral().error("Failed to remove link identifier %{public}@. Error: %{public}@",
                                   identifier.UUIDString(), PFVerboseDescription(error));
    else if (keptLinks_) {
      // Erased only after the store has let go of the entry: a link that could not be removed
      // stays listed.
      keptLinks_->erase(identifier);
      keptBytes_.erase(identifier);
    }
  }
}

void MXKSharedLinkManager::upsertLinks(const Links& links) {
  if (links.empty()) return;
  // Must be taken before addLinks, which puts new items into the cache; afterwards every link
  // would look like an update.
  const auto existing = allLinkIdentifiers();
  Links additions;
  Links updates;
  // Of three links, one known, one new and one the store rejects, the delegate hears of one update
  // and one addition and nothing of the third.
  for (const auto& link : addLinks(links))
    (existing.count(*link->identifier()) ? updates : additions).push_back(link);
  if (!additions.empty()) delegateDidAddLinks(additions);
  if (!updates.empty()) delegateDidUpdateLinks(updates);
}

void MXKSharedLinkManager::updateReadStateOfLinks(const Links& links) {
  Links changed;
  for (const auto& given : links) {
    if (!given || !given->identifier()) continue;
    auto stored = linkWithIdentifier(*given->identifier());
    if (!stored) {
      mxk_lessonaryGeneral().error("Asked to update link %{public}@, which the inbox does not hold; ignoring it",
                                   sharedLinkManagerIdentifierText(*given));
      continue;
    }
    // Only the read flag is taken from the caller. All else comes from the stored item, so an
    // outdated copy cannot overwrite newer fields.
    stored->setRead(given->isRead());
    changed.push_back(stored);
  }
  if (changed.empty()) return;
  auto stored = addLinks(changed);
  if (!stored.empty()) delegateDidUpdateLinks(stored);
}

void MXKSharedLinkManager::deleteLinksWithIdentifiers(const Identifiers& identifiers) {
  // Fetched first, because the purge and the delegate still need the items once they have left the
  // store.
  auto links = linksWithIdentifiers(identifiers);
  if (links.empty()) return;
  untrashLinksWithIdentifiers(identifiers);
  removeLinksWithIdentifiers(identifiers);
  for (const auto& link : links) cleanupLink(link);
  // Told last, when the inbox no longer lists what was removed.
  delegateDidRemoveLinks(links);
}

// Trashing only copies the document: the item stays in the inbox, and a failure for one link
// leaves the others to go on.
void MXKSharedLinkManager::trashLinksWithIdentifiers(const Identifiers& identifiers) {
  for (const auto& link : linksWithIdentifiers(identifiers)) {
    // Only a document of the inbox's own folder is copied anywhere.
    if (link->URL() && link->URL()->isFileURL() && !link->storedFileLiesInResources()) {
      mxk_lessonaryGeneral().error("Failed to move to trash for link %{public}@. Error: %{public}@",
                                   sharedLinkManagerIdentifierText(*link), "its file is not in the inbox");
      continue;
    }
    std::optional<PFURL> copy;
    PFErrorRef error;
    if (!link->copyToTrashResultingItemURL(&copy, &error)) {
      mxk_lessonaryGeneral().error("Failed to move to trash for link %{public}@. Error: %{public}@",
                                   sharedLinkManagerIdentifierText(*link), PFVerboseDescription(error));
      continue;
    }
    // Success without a copy means there was nothing to put in the trash, so there is nothing to
    // bookmark either.
    if (!copy) continue;
    auto bookmark = MXKBookmarkData::bookmarkForPath(copy->path(), {}, &error);
    if (!bookmark) {
      mxk_lessonaryGeneral().error("Failed to create bookmark for trashed link %{public}@. Error: %{public}@",
                                   sharedLinkManagerIdentifierText(*link), PFVerboseDescription(error));
      continue;
    }
    rememberTrashedBookmark(*link->identifier(), *bookmark);
  }
}

void MXKSharedLinkManager::untrashLinksWithIdentifiers(const Identifiers& identifiers) {
  // When there is no trash folder, no copy is deleted, but the bookmark is still forgotten below.
  auto trash = MXKSharedLink::trash();
  for (const auto& identifier : identifiers) {
    auto found = trashedBookmarksByLinkIdentifier_.find(identifier);
    if (found == trashedBookmarksByLinkIdentifier_.end()) continue;
    bool stale = false;
    PFErrorRef error;
    auto path = MXKBookmarkData::resolve(found->second, &stale, &error);
    if (!path) continue;  // kept: the copy may come back
    // A copy the user took back out of the trash is theirs now.
    if (trash && sharedLinkManagerPathLiesIn(*path, trash->path())) {
      PFErrorRef ignored;
      (void)PFFileManager::defaultManager().removeItemAtPath(*path, &ignored);
    }
    // Forgotten whether the copy was deleted or had been moved elsewhere; only a bookmark that
    // does not resolve is kept.
    forgetTrashedBookmark(identifier);
  }
}

void MXKSharedLinkManager::collectGarbage() {
  auto links = allLinks();
  if (links.empty()) {
    PFErrorRef error;
    if (!MXKSharedLink::purgeAllResources(&error))
      mxk_lessonaryGeneral().error("Failed to purge all documents with error %{public}@", PFVerboseDescription(error));
    return;
  }
  // A check that was set from outside takes precedence. Otherwise a catalog that is not VSM counts
  // as complete at once, and a VSM one only when its data has been populated.
  const bool complete = catalogIsComplete_ ? catalogIsComplete_() : [] {
    const auto& catalog = mxk_daemonCourseCatalogController();
    return !catalog.isVSM() || catalog.hasPopulatedVSMData();
  }();
  if (!complete) {
    mxk_lessonaryGeneral().info("Not collecting shared-link garbage: the school directory's classes are not known yet");
    return;
  }
  // Collected first and deleted in one call, so the delegate hears of the removals together.
  Identifiers garbage;
  for (const auto& link : links)
    if (link->isGarbage()) garbage.insert(*link->identifier());
  if (!garbage.empty()) deleteLinksWithIdentifiers(garbage);
}

void MXKSharedLinkManager::cleanupLink(const MXKSharedLinkRef& link) {
  PF_PARAMETER_ASSERT(link);
  PFErrorRef error;
  // A failed purge is only logged: callers clean up after the outcome is settled and have nothing
  // to undo.
  if (!link->purgeResources(&error))
    mxk_lessonaryGeneral().error("Failed to purge resources for link %{public}@. Error: %{public}@",
                                 sharedLinkManagerIdentifierText(*link), PFVerboseDescription(error));
}

// --- Share intake ---

void MXKSharedLinkManager::deviceDidShareLink(const std::string& deviceIdentifier, const PFValue::Dictionary& userInfo) {
  PF_ASSERT_MAIN_THREAD();
  std::optional<std::string> studentIdentifier;
  // All three are needed to name a student. As the share is dropped otherwise, the active course
  // is known to be set from here on, which the context's constructor requires.
  if (deviceToStudentMapping_ && activeCourseIdentifier_ && !deviceIdentifier.empty())
    studentIdentifier = deviceToStudentMapping_->studentIdentifierForDeviceIdentifier(deviceIdentifier);
  if (!studentIdentifier) {
    mxk_lessonaryGeneral().error(
        "Device identifier %{public}@ shared a link but has no associated student identifier. Dropping the link...",
        deviceIdentifier);
    return;
  }
  auto context = std::make_shared<MXKSharedLinkContext>(userInfo, *studentIdentifier, activeCourseIdentifier_,
                                                        deviceIdentifier);
  const bool isWebLink = context->fileType() == MXKSharedLinkFileTypeURL;
  // Made once and reused below, since each call would build new resources and log their errors
  // again.
  const auto resources = isWebLink ? std::vector<std::shared_ptr<LSKResource>>{} : context->resources();
  // The share is weighed as a whole before anything is fetched: files of 10 and 20 bytes ask for 2
  // items and 30 bytes, a web link for 1 item and 0 bytes. A negative announced size counts as 0.
  Reserved wanted{isWebLink ? 1 : resources.size(), 0};
  for (const auto& resource : resources)
    wanted.bytes = sharedLinkManagerSaturatingSum(wanted.bytes, static_cast<std::uint64_t>(std::max<std::int64_t>(0, resource->fileSize())));
  // A share without a single usable resource asks for nothing, so it is not refused; the loop
  // below simply has nothing to do.
  if (wanted.items > 0)
    if (auto refusal = refusalOfShare(*studentIdentifier, wanted))
      return refuseShare(deviceIdentifier, context->displayName(), *studentIdentifier, refusal);
  if (isWebLink) {
    // The entry exists but gave no usable URL. Unlike an unknown device, this one is told why.
    if (!context->URL()) {
      mxk_lessonaryGeneral().error("Student %@ shared a link that is no URL or too long a one. Refusing the link...",
                                   *studentIdentifier);
      return refuseShare(deviceIdentifier, context->displayName(), *studentIdentifier,
                         LSKErrorWithCodeAndUserInfo(
                             LSKErrorInvalidParameter,
                             {{PFLocalizedDescriptionKey,
                               PFValue(std::string("This link cannot be shared: it is no web address, or a longer one "
                                                   "than the teacher’s inbox takes."))}}));
    }
    auto link = context->makeLink();
    auto stored = addLinks({link});
    if (stored.empty()) {
      // Making the link may have stored a preview, which no listed item would own now.
      cleanupLink(link);
      return;
    }
    delegateDidAddLinks(stored);
    return;
  }
  if (!downloader_) {
    mxk_lessonaryGeneral().error("Student %@ shared files, but this daemon cannot download them", *studentIdentifier);
    return;
  }
  std::weak_ptr<MXKSharedLinkManager> weak = sharedAs<MXKSharedLinkManager>();
  for (const auto& resource : resources) {
    const auto announced = static_cast<std::uint64_t>(std::max<std::int64_t>(0, resource->fileSize()));
    // The announced size travels with the download, and the same number is given back when it
    // ends. Both must stay equal, or reserved room would leak.
    Download download{activeCourseIdentifier_, *studentIdentifier, deviceIdentifier, resource, announced};
    const Reserved one{1, announced};
    // Reserved before the downloader is called, so that shares arriving meanwhile see the room as
    // taken and a callback that comes at once finds it there to release.
    pending_.items += one.items;
    pending_.bytes = sharedLinkManagerSaturatingSum(pending_.bytes, one.bytes);
    if (activeCourseIdentifier_) {
      // Filed under course and student; downloadDidEnd builds the same key from the context.
      auto& ofStudent = pendingByStudentInClass_[{activeCourseIdentifier_->stringValue(), *studentIdentifier}];
      ofStudent.items += one.items;
      ofStudent.bytes = sharedLinkManagerSaturatingSum(ofStudent.bytes, one.bytes);
    }
    // The context is held by the callback and so outlives this call. If the manager is gone by
    // then, the result is ignored.
    downloader_(download, [weak, context, download](std::optional<std::vector<PFURL>> fileURLs, PFErrorRef error) {
      if (auto manager = weak.lock()) manager->downloadDidFinish(context, download, fileURLs, error);
    });
  }
}

void MXKSharedLinkManager::downloadDidFinish(const std::shared_ptr<MXKSharedLinkContext>& context,
                                             const Download& download, const std::optional<std::vector<PFURL>>& fileURLs,
                                             const PFErrorRef& error) {
  PF_PARAMETER_ASSERT(context);
  // The reservation goes first: otherwise the file would be counted twice, once as pending and
  // once as wanted, when its size is checked below.
  downloadDidEnd(context, download.maximumBytes);
  // The device hears of a file that did not reach the inbox, named as it named it.
  std::optional<std::string> itemName = download.resource ? download.resource->fileName() : std::nullopt;
  if (!itemName) itemName = context->displayName();
  if (error || !fileURLs) {
    mxk_lessonaryGeneral().error("Download resource operation failed for context %{public}@. Error: %{public}@",
                                 context->description(), PFVerboseDescription(error));
    return refuseShare(download.deviceIdentifier, itemName, download.studentIdentifier, sharedLinkManagerUndeliveredFileError());
  }
  PFErrorRef failure;
  // A new link for each download, so several files shared at once become separate items with their
  // own identifiers.
  if (!ingestFilesIntoLink(*fileURLs, context->makeLink(), download.maximumBytes, &failure))
    refuseShare(download.deviceIdentifier, itemName, download.studentIdentifier,
                failure ? failure : sharedLinkManagerUndeliveredFileError());
}

bool MXKSharedLinkManager::ingestFilesIntoLink(const std::vector<PFURL>& fileURLs, const MXKSharedLinkRef& link,
                                               std::uint64_t maximumBytes, PFErrorRef* error) {
  // On each failure the link's resources are purged here, so the caller has nothing to clean up.
  // The error is filled in only for a refusal by the bounds; for other failures the caller falls
  // back on the general text.
  PF_PARAMETER_ASSERT(link);
  if (fileURLs.empty()) {
    mxk_lessonaryGeneral().error("Asked to ingest 0 files into link. Throwing away link. Link: %{public}@",
                                 sharedLinkManagerIdentifierText(*link));
    cleanupLink(link);
    return false;
  }
  if (fileURLs.size() > 1)
    mxk_lessonaryGeneral().error("File URLs contains more than one URL. Only ingesting the first URL. Link: %{public}@",
                                 sharedLinkManagerIdentifierText(*link));
  // What came must still fit: the file counts as it is, whatever was
  // announced (its own place was given back above).
  struct stat file {};
  if (fileURLs.front().isFileURL() && ::lstat(fileURLs.front().path().c_str(), &file) == 0 && S_ISREG(file.st_mode)) {
    const auto bytes = static_cast<std::uint64_t>(file.st_size);
    PFErrorRef refusal;
    // Asked again only when the file is larger than announced. With 1000 bytes announced, a file
    // of 1000 goes on, while one of 5000 must find room for all 5000.
    if (bytes > maximumBytes && link->studentIdentifier())
      refusal = refusalOfShare(*link->studentIdentifier(), Reserved{1, bytes});
    if (refusal) {
      mxk_lessonaryGeneral().error("A downloaded file of %llu bytes is past the inbox's bounds. Throwing away link %{public}@",
                                   static_cast<unsigned long long>(bytes), sharedLinkManagerIdentifierText(*link));
      cleanupLink(link);
      return PFSetError(error, refusal);
    }
  }
  PFErrorRef failure;
  // An address that is no file fails here without an error of its own.
  if (!fileURLs.front().isFileURL() || !link->ingestDocumentAtURL(fileURLs.front(), &failure)) {
    mxk_lessonaryGeneral().error("Failed to ingest document at URL %{public}@ into link %{public}@. Error: %{public}@",
                                 fileURLs.front().absoluteString(), sharedLinkManagerIdentifierText(*link), PFVerboseDescription(failure));
    cleanupLink(link);
    return false;
  }
  auto stored = addLinks({link});
  if (stored.empty()) {
    // Nothing lists the item: its document would be stranded.
    cleanupLink(link);
    return false;
  }
  // Announced only once the store holds the item, so the delegate can look it up.
  delegateDidAddLinks(stored);
  return true;
}

void MXKSharedLinkManager::downloadDidEnd(const std::shared_ptr<MXKSharedLinkContext>& context, std::uint64_t reservedBytes) {
  // Takes back one item and its bytes without going below zero, since unsigned counts would wrap
  // to huge ones: with 100 bytes held, releasing 300 leaves 0.
  const auto release = [reservedBytes](Reserved& reserved) {
    if (reserved.items > 0) --reserved.items;
    reserved.bytes -= std::min(reserved.bytes, reservedBytes);
  };
  release(pending_);
  if (!context->courseIdentifier()) return;
  // Uses the course of the share, not the active one, which may have changed while the file was
  // downloading.
  auto pending = pendingByStudentInClass_.find({context->courseIdentifier()->stringValue(), context->studentIdentifier()});
  if (pending == pendingByStudentInClass_.end()) return;
  release(pending->second);
  // Students with nothing under way are dropped, so the map holds only running downloads.
  if (pending->second.items == 0) pendingByStudentInClass_.erase(pending);
}

// --- Bounds ---

std::uint64_t MXKSharedLinkManager::keptBytesOfLink(const PFUUID& identifier) const {
  // Sizes are measured on disk once and then remembered, as each share asks for those of all
  // links. Writing or removing a link makes its size forgotten.
  auto known = keptBytes_.find(identifier);
  if (known != keptBytes_.end()) return known->second;
  const auto& links = keptLinks();
  auto link = links.find(identifier);
  const std::uint64_t bytes = link == links.end() ? 0 : sharedLinkManagerStoredBytes(*link->second);
  // An unknown identifier is not remembered: its 0 would stay in place if the link were added
  // later.
  if (link != links.end()) keptBytes_[identifier] = bytes;
  return bytes;
}

PFErrorRef MXKSharedLinkManager::refusalOfShare(const std::string& studentIdentifier, const Reserved& wanted) const {
  const auto& links = keptLinks();
  // Reaching a bound is allowed, passing it is not: with a bound of 10 and 9 taken, 1 more fits
  // and 2 do not.
  const auto past = [](const Reserved& taken, const Reserved& more, std::size_t items, std::uint64_t bytes) {
    return taken.items + more.items > items || sharedLinkManagerSaturatingSum(taken.bytes, more.bytes) > bytes;
  };
  // Starts from the running downloads, so several shares in a row cannot all claim the same free
  // room.
  Reserved inInbox = pending_;
  Reserved ofStudent;
  if (activeCourseIdentifier_) {
    auto pending = pendingByStudentInClass_.find({activeCourseIdentifier_->stringValue(), studentIdentifier});
    if (pending != pendingByStudentInClass_.end()) ofStudent = pending->second;
  }
  for (const auto& [identifier, link] : links) {
    const std::uint64_t bytes = keptBytesOfLink(identifier);
    ++inInbox.items;
    inInbox.bytes = sharedLinkManagerSaturatingSum(inInbox.bytes, bytes);
    // The inbox total counts the links of all courses; the student's total counts only their own
    // links in the active course.
    if (activeCourseIdentifier_ && link->studentIdentifier() == studentIdentifier && link->courseIdentifier() &&
        link->courseIdentifier()->isEqual(*activeCourseIdentifier_)) {
      ++ofStudent.items;
      ofStudent.bytes = sharedLinkManagerSaturatingSum(ofStudent.bytes, bytes);
    }
  }
  // Tested before the student's own bounds, so a full inbox is the reason given when both are
  // passed.
  if (past(inInbox, wanted, bounds_.linksInInbox, bounds_.bytesInInbox))
    return LSKErrorWithCodeAndUserInfo(
        LSKErrorPermissionDenied,
        {{PFLocalizedDescriptionKey, PFValue(std::string("The teacher’s inbox is full. Nothing more can be shared now."))}});
  if (!activeCourseIdentifier_) return nullptr;
  // The largest value switches the byte test off here, and the item test in the next check, so
  // that each bound has its own message.
  if (past(ofStudent, wanted, bounds_.linksPerStudentInClass, std::numeric_limits<std::uint64_t>::max()))
    return LSKErrorWithCodeAndUserInfo(
        LSKErrorPermissionDenied,
        {{PFLocalizedDescriptionKey,
          PFValue(std::string("You have shared as many items with the teacher as one class takes."))}});
  if (past(ofStudent, wanted, std::numeric_limits<std::size_t>::max(), bounds_.bytesPerStudentInClass))
    return LSKErrorWithCodeAndUserInfo(
        LSKErrorPermissionDenied,
        {{PFLocalizedDescriptionKey,
          PFValue(std::string("You have shared as many bytes of files with the teacher as one class takes."))}});
  // Null means the share may be taken.
  return nullptr;
}

void MXKSharedLinkManager::refuseShare(const std::string& deviceIdentifier, const std::optional<std::string>& itemName,
                                       const std::string& studentIdentifier, const PFErrorRef& error) {
  mxk_lessonaryGeneral().info("Student %@'s share was not taken; telling the device: %{public}@", studentIdentifier,
                              PFVerboseDescription(error));
  // Without a refuser the share is still not taken; the device is just not told.
  if (refuser_) refuser_(deviceIdentifier, itemName, error);
}

// --- Delegate ---

void MXKSharedLinkManager::delegateDidAddLinks(const Links& links) {
  // Locking keeps the delegate alive for the length of the call; one that is already gone is
  // passed over.
  if (auto delegate = delegate_.lock()) delegate->linkManagerDidAddLinks(*this, links);
}

void MXKSharedLinkManager::delegateDidUpdateLinks(const Links& links) {
  if (auto delegate = delegate_.lock()) delegate->linkManagerDidUpdateLinks(*this, links);
}

void MXKSharedLinkManager::delegateDidRemoveLinks(const Links& links) {
  if (auto delegate = delegate_.lock()) delegate->linkManagerDidDeleteLinks(*this, links);
}

// --- Trash bookmarks ---

void MXKSharedLinkManager::loadTrashedBookmarks() {
  if (!trashedBookmarkStore_) return;
  PFErrorRef error;
  auto keys = trashedBookmarkStore_->allKeys(&error);
  if (!keys) {
    // The bookmarks stay in their store, but this manager does not know them and will not find the
    // copies when asked to untrash.
    mxk_lessonaryGeneral().error("Failed to read the trashed links' bookmarks. Error: %{public}@",
                                 PFVerboseDescription(error));
    return;
  }
  for (const auto& key : *keys) {
    auto identifier = PFUUID::fromString(key);
    if (!identifier) continue;
    PFValue value = trashedBookmarkStore_->storedValueForKeyOfClasses(key, {PFDataClassName}, &error);
    // Entries with an unreadable key or a value that is no data are passed over, and the rest
    // still load.
    if (const auto* data = value.dataValue()) trashedBookmarksByLinkIdentifier_[*identifier] = *data;
  }
}

void MXKSharedLinkManager::rememberTrashedBookmark(const PFUUID& identifier, const PFData& bookmark) {
  // Memory comes first, so the copy can be found again during this run even when saving fails.
  trashedBookmarksByLinkIdentifier_[identifier] = bookmark;
  if (!trashedBookmarkStore_) return;
  PFErrorRef error;
  if (!trashedBookmarkStore_->setStoredValueForKey(PFValue(bookmark), identifier.UUIDString(), &error))
    mxk_lessonaryGeneral().error("Failed to save the bookmark of trashed link %{public}@. Error: %{public}@",
                                 identifier.UUIDString(), PFVerboseDescription(error));
}

void MXKSharedLinkManager::forgetTrashedBookmark(const PFUUID& identifier) {
  // Forgotten in memory even if the store fails; an entry left there is loaded again by the next
  // manager made with that store.
  trashedBookmarksByLinkIdentifier_.erase(identifier);
  if (!trashedBookmarkStore_) return;
  PFErrorRef error;
  if (!trashedBookmarkStore_->removeStoredValueForKey(identifier.UUIDString(), &error))
    mxk_lessonaryGeneral().error("Failed to remove the bookmark of trashed link %{public}@. Error: %{public}@",
                                 identifier.UUIDString(), PFVerboseDescription(error));
}

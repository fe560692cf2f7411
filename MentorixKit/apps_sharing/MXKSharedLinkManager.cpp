#include "MentorixKit/apps_sharing/MXKSharedLinkManager.h"

#include <algorithm>
#include <cstdlib>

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
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  char* resolvedFolder = ::realpath(folder.c_str(), nullptr);
  char* resolvedParent = ::realpath(path.substr(0, slash).c_str(), nullptr);
  const bool inside = resolvedFolder && resolvedParent && std::string(resolvedParent) == std::string(resolvedFolder);
  std::free(resolvedFolder);
  std::free(resolvedParent);
  return inside;
}

}  // namespace

std::shared_ptr<MXKSharedLinkManager> MXKSharedLinkManager::make(std::shared_ptr<MXKObjectStoring> store,
                                                                 std::shared_ptr<MXKObjectStoring> trashedBookmarks) {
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
  if (shareObservation_) shareObservation_->cancel();
}

void MXKSharedLinkManager::startObserving() {
  std::weak_ptr<MXKSharedLinkManager> weak = sharedAs<MXKSharedLinkManager>();
  shareObservation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      LSKStudentDidShareURLNotificationName, nullptr, nullptr, [weak](const PFNotification& notification) {
        auto self = weak.lock();
        if (!self) return;
        // The connection re-posts what its device sent with the device's record.
        std::string deviceIdentifier;
        if (auto device = std::dynamic_pointer_cast<LSKDevice>(notification.object))
          deviceIdentifier = device->identifier().value_or("");
        auto userInfo = notification.userInfo;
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
  if (keptLinks_) return *keptLinks_;
  PFErrorRef error;
  auto keys = store_->allKeys(&error);
  if (!keys) {
    mxk_lessonaryGeneral().error("Failed to fetch all link identifiers. Error: %{public}@", PFVerboseDescription(error));
    // Not kept: the next read asks the store again.
    static std::map<PFUUID, MXKSharedLinkRef> none;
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
  return found == links.end() ? nullptr : found->second->copy();
}

MXKSharedLinkManager::Links MXKSharedLinkManager::linksWithIdentifiers(const Identifiers& identifiers) const {
  Links links;
  for (const auto& identifier : identifiers)
    if (auto link = linkWithIdentifier(identifier)) links.push_back(std::move(link));
  return links;
}

MXKSharedLinkManager::Links MXKSharedLinkManager::linksMatchingPredicate(
    const std::function<bool(const MXKSharedLink&)>& predicate) const {
  PF_PARAMETER_ASSERT(predicate);
  Links links;
  for (const auto& [identifier, link] : keptLinks())
    if (predicate(*link)) links.push_back(link->copy());
  return links;
}

MXKSharedLinkManager::Links MXKSharedLinkManager::linksForCourseIdentifier(
    const FWFControlGroupIdentifier& courseIdentifier) const {
  return linksMatchingPredicate([&](const MXKSharedLink& link) {
    return link.courseIdentifier() && link.courseIdentifier()->isEqual(courseIdentifier);
  });
}

// --- Writing ---

MXKSharedLinkManager::Links MXKSharedLinkManager::addLinks(const Links& links) {
  Links stored;
  for (const auto& link : links) {
    if (!link || !link->identifier()) continue;
    PFErrorRef error;
    if (store_->setStoredValueForKey(PFValue(std::static_pointer_cast<PFObject>(link)), link->identifier()->UUIDString(),
                                     &error)) {
      // A copy: the caller may change its item after this.
      if (keptLinks_) (*keptLinks_)[*link->identifier()] = link->copy();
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
    else if (keptLinks_)
      keptLinks_->erase(identifier);
  }
}

void MXKSharedLinkManager::upsertLinks(const Links& links) {
  if (links.empty()) return;
  const auto existing = allLinkIdentifiers();
  Links additions;
  Links updates;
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
    stored->setRead(given->isRead());
    changed.push_back(stored);
  }
  if (changed.empty()) return;
  auto stored = addLinks(changed);
  if (!stored.empty()) delegateDidUpdateLinks(stored);
}

void MXKSharedLinkManager::deleteLinksWithIdentifiers(const Identifiers& identifiers) {
  auto links = linksWithIdentifiers(identifiers);
  if (links.empty()) return;
  untrashLinksWithIdentifiers(identifiers);
  removeLinksWithIdentifiers(identifiers);
  for (const auto& link : links) cleanupLink(link);
  delegateDidRemoveLinks(links);
}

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
  const bool complete = catalogIsComplete_ ? catalogIsComplete_() : [] {
    const auto& catalog = mxk_daemonCourseCatalogController();
    return !catalog.isVSM() || catalog.hasPopulatedVSMData();
  }();
  if (!complete) {
    mxk_lessonaryGeneral().info("Not collecting shared-link garbage: the school directory's classes are not known yet");
    return;
  }
  Identifiers garbage;
  for (const auto& link : links)
    if (link->isGarbage()) garbage.insert(*link->identifier());
  if (!garbage.empty()) deleteLinksWithIdentifiers(garbage);
}

void MXKSharedLinkManager::cleanupLink(const MXKSharedLinkRef& link) {
  PF_PARAMETER_ASSERT(link);
  PFErrorRef error;
  if (!link->purgeResources(&error))
    mxk_lessonaryGeneral().error("Failed to purge resources for link %{public}@. Error: %{public}@",
                                 sharedLinkManagerIdentifierText(*link), PFVerboseDescription(error));
}

// --- Share intake ---

void MXKSharedLinkManager::deviceDidShareLink(const std::string& deviceIdentifier, const PFValue::Dictionary& userInfo) {
  PF_ASSERT_MAIN_THREAD();
  std::optional<std::string> studentIdentifier;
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
  const std::size_t items = isWebLink ? 1 : context->resources().size();
  if (items > 0)
    if (auto refusal = refusalOfShare(*studentIdentifier, items)) return refuseShare(deviceIdentifier, *context, refusal);
  if (isWebLink) {
    if (!context->URL()) {
      mxk_lessonaryGeneral().error("Student %@ shared a link that is no URL. Dropping the link...", *studentIdentifier);
      return;
    }
    auto link = context->makeLink();
    auto stored = addLinks({link});
    if (stored.empty()) {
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
  for (const auto& resource : context->resources()) {
    Download download{activeCourseIdentifier_, *studentIdentifier, deviceIdentifier, resource};
    ++pendingDownloads_;
    if (activeCourseIdentifier_) ++pendingDownloadsByStudentInClass_[{activeCourseIdentifier_->stringValue(), *studentIdentifier}];
    downloader_(download, [weak, context](std::optional<std::vector<PFURL>> fileURLs, PFErrorRef error) {
      if (auto manager = weak.lock()) manager->downloadDidFinish(context, fileURLs, error);
    });
  }
}

void MXKSharedLinkManager::downloadDidFinish(const std::shared_ptr<MXKSharedLinkContext>& context,
                                             const std::optional<std::vector<PFURL>>& fileURLs, const PFErrorRef& error) {
  PF_PARAMETER_ASSERT(context);
  downloadDidEnd(context);
  if (error || !fileURLs) {
    mxk_lessonaryGeneral().error("Download resource operation failed for context %{public}@. Error: %{public}@",
                                 context->description(), PFVerboseDescription(error));
    return;
  }
  ingestFilesIntoLink(*fileURLs, context->makeLink());
}

void MXKSharedLinkManager::ingestFilesIntoLink(const std::vector<PFURL>& fileURLs, const MXKSharedLinkRef& link) {
  PF_PARAMETER_ASSERT(link);
  if (fileURLs.empty()) {
    mxk_lessonaryGeneral().error("Asked to ingest 0 files into link. Throwing away link. Link: %{public}@",
                                 sharedLinkManagerIdentifierText(*link));
    cleanupLink(link);
    return;
  }
  if (fileURLs.size() > 1)
    mxk_lessonaryGeneral().error("File URLs contains more than one URL. Only ingesting the first URL. Link: %{public}@",
                                 sharedLinkManagerIdentifierText(*link));
  PFErrorRef error;
  if (!fileURLs.front().isFileURL() || !link->ingestDocumentAtURL(fileURLs.front(), &error)) {
    mxk_lessonaryGeneral().error("Failed to ingest document at URL %{public}@ into link %{public}@. Error: %{public}@",
                                 fileURLs.front().absoluteString(), sharedLinkManagerIdentifierText(*link), PFVerboseDescription(error));
    cleanupLink(link);
    return;
  }
  auto stored = addLinks({link});
  if (stored.empty()) {
    // Nothing lists the item: its document would be stranded.
    cleanupLink(link);
    return;
  }
  delegateDidAddLinks(stored);
}

void MXKSharedLinkManager::downloadDidEnd(const std::shared_ptr<MXKSharedLinkContext>& context) {
  if (pendingDownloads_ > 0) --pendingDownloads_;
  if (!context->courseIdentifier()) return;
  auto pending = pendingDownloadsByStudentInClass_.find({context->courseIdentifier()->stringValue(), context->studentIdentifier()});
  if (pending == pendingDownloadsByStudentInClass_.end()) return;
  if (--pending->second == 0) pendingDownloadsByStudentInClass_.erase(pending);
}

// --- Bounds ---

PFErrorRef MXKSharedLinkManager::refusalOfShare(const std::string& studentIdentifier, std::size_t count) const {
  const auto& links = keptLinks();
  if (links.size() + pendingDownloads_ + count > bounds_.linksInInbox)
    return LSKErrorWithCodeAndUserInfo(
        LSKErrorPermissionDenied,
        {{PFLocalizedDescriptionKey, PFValue(std::string("The teacher’s inbox is full. Nothing more can be shared now."))}});
  if (!activeCourseIdentifier_) return nullptr;
  std::size_t shared = 0;
  for (const auto& [identifier, link] : links)
    if (link->studentIdentifier() == studentIdentifier && link->courseIdentifier() &&
        link->courseIdentifier()->isEqual(*activeCourseIdentifier_))
      ++shared;
  auto pending = pendingDownloadsByStudentInClass_.find({activeCourseIdentifier_->stringValue(), studentIdentifier});
  if (pending != pendingDownloadsByStudentInClass_.end()) shared += pending->second;
  if (shared + count > bounds_.linksPerStudentInClass)
    return LSKErrorWithCodeAndUserInfo(
        LSKErrorPermissionDenied,
        {{PFLocalizedDescriptionKey,
          PFValue(std::string("You have shared as many items with the teacher as one class takes."))}});
  return nullptr;
}

void MXKSharedLinkManager::refuseShare(const std::string& deviceIdentifier, const MXKSharedLinkContext& context,
                                       const PFErrorRef& error) {
  mxk_lessonaryGeneral().info("Student %@ shared past the inbox's bounds. Refusing the share: %{public}@",
                              context.studentIdentifier(), PFVerboseDescription(error));
  if (refuser_) refuser_(deviceIdentifier, context.displayName(), error);
}

// --- Delegate ---

void MXKSharedLinkManager::delegateDidAddLinks(const Links& links) {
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
    mxk_lessonaryGeneral().error("Failed to read the trashed links' bookmarks. Error: %{public}@",
                                 PFVerboseDescription(error));
    return;
  }
  for (const auto& key : *keys) {
    auto identifier = PFUUID::fromString(key);
    if (!identifier) continue;
    PFValue value = trashedBookmarkStore_->storedValueForKeyOfClasses(key, {PFDataClassName}, &error);
    if (const auto* data = value.dataValue()) trashedBookmarksByLinkIdentifier_[*identifier] = *data;
  }
}

void MXKSharedLinkManager::rememberTrashedBookmark(const PFUUID& identifier, const PFData& bookmark) {
  trashedBookmarksByLinkIdentifier_[identifier] = bookmark;
  if (!trashedBookmarkStore_) return;
  PFErrorRef error;
  if (!trashedBookmarkStore_->setStoredValueForKey(PFValue(bookmark), identifier.UUIDString(), &error))
    mxk_lessonaryGeneral().error("Failed to save the bookmark of trashed link %{public}@. Error: %{public}@",
                                 identifier.UUIDString(), PFVerboseDescription(error));
}

void MXKSharedLinkManager::forgetTrashedBookmark(const PFUUID& identifier) {
  trashedBookmarksByLinkIdentifier_.erase(identifier);
  if (!trashedBookmarkStore_) return;
  PFErrorRef error;
  if (!trashedBookmarkStore_->removeStoredValueForKey(identifier.UUIDString(), &error))
    mxk_lessonaryGeneral().error("Failed to remove the bookmark of trashed link %{public}@. Error: %{public}@",
                                 identifier.UUIDString(), PFVerboseDescription(error));
}

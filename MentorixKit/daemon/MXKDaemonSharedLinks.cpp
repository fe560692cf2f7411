/*
 * Builds the shared-links inbox and connects it with the class session hub in both directions.
 * Changes in the inbox go out through a forwarder as sets of identifiers. When the inbox needs a
 * file or turns a share down, it calls back into this code, which sends a request to the sharing
 * device through the hub and runs it on the background queue. The forwarder and both callbacks
 * hold the hub weakly: once it is gone, changes are dropped, downloads end with an error and
 * refusals are not sent.
 */
#include "MentorixKit/daemon/MXKDaemonSharedLinks.h"

#include "MentorixKit/apps_sharing/MXKSharedLinkManager.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkManagerDelegate.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "MentorixKit/core/values/MXKStringAdditions.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKFetchResourceRequest.h"
#include "platform/lessonarykit/requests/LSKFetchResourceResultObject.h"
#include "platform/lessonarykit/requests/LSKRefuseStudentShareRequest.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/resources/LSKResource.h"

namespace {

// Passes the inbox's changes to the hub, as items answering "identifier".
class MXKDaemonSharedLinkForwarder : public PFObject, public MXKSharedLinkManagerDelegate {
 public:
  // Takes a weak pointer, since the hub is also given the inbox this forwarder serves; a strong
  // one could keep the two alive through each other.
  explicit MXKDaemonSharedLinkForwarder(std::weak_ptr<MXKLessonaryManager> hub) : hub_(std::move(hub)) {}

  void linkManagerDidDeleteLinks(MXKSharedLinkManager&, const std::vector<MXKSharedLinkRef>& links) override {
    if (auto hub = hub_.lock()) hub->sharedLinkManagerDidDeleteLinks(identified(links));
  }
  void linkManagerDidAddLinks(MXKSharedLinkManager&, const std::vector<MXKSharedLinkRef>& links) override {
    // The count is that of the links added, not of the set: 3 links, one of them without an
    // identifier, give a set of 2 members and a count of 3.
    if (auto hub = hub_.lock()) hub->sharedLinkManagerDidAddLinks(identified(links), static_cast<std::int64_t>(links.size()));
  }
  void linkManagerDidUpdateLinks(MXKSharedLinkManager&, const std::vector<MXKSharedLinkRef>& links) override {
    if (auto hub = hub_.lock()) hub->sharedLinkManagerDidUpdateLinks(identified(links));
  }

 private:
  // Links without an identifier are left out, as a receiver would have nothing to look them up by.
  // If none has one, the hub is still called, with an empty set.
  static PFValue identified(const std::vector<MXKSharedLinkRef>& links) {
    std::vector<PFValue> members;
    for (const auto& link : links)
      if (link->identifier()) members.emplace_back(PFValue::Dictionary{{"identifier", PFValue(*link->identifier())}});
    return PFValue::makeSet(std::move(members));
  }

  std::weak_ptr<MXKLessonaryManager> hub_;
};

// Asks the sharing device for the file's bytes over its class connection and
// keeps them in a fresh temporary folder under one safe name.
void daemonSharedLinkDownload(const std::weak_ptr<MXKLessonaryManager>& weakHub,
                              const MXKSharedLinkManager::Download& download,
                              MXKSharedLinkManager::DownloadCompletion completion) {
  // The completion is called on each way out, here and in the finished handler, so the inbox is
  // not left waiting for a download that cannot start.
  auto hub = weakHub.lock();
  if (!hub || !download.resource || !download.resource->URL()) {
    completion(std::nullopt, LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable));
    return;
  }
  auto request = std::make_shared<LSKFetchResourceRequest>();
  request->setResourceURL(download.resource->URL());
  auto operation = hub->taskOperationToPerformRequestOnDeviceWithIdentifier(request, download.deviceIdentifier);
  // The name comes from the sharing device, so it is sanitized before it becomes part of a path. A
  // resource without a name is stored as "Shared File".
  const std::string fileName = mxk_stringBySanitizingFileName(download.resource->fileName().value_or("Shared File"));
  // The target does nothing itself. The callback captures it, so it lives for as long as the
  // callback does.
  auto target = std::make_shared<PFObject>();
  const std::uint64_t maximumBytes = download.maximumBytes;
  operation->addTargetSelectorForOperationEvents(
      target,
      [target, fileName, maximumBytes, completion](const std::shared_ptr<KXTOperation>& finished) {
        // A result of another class casts to null and is handled like a missing one: the
        // operation's own error is passed on if there is one, otherwise "item not found".
        auto fetched = std::dynamic_pointer_cast<LSKFetchResourceResultObject>(finished->resultObject());
        if (finished->error() || !fetched || !fetched->resourceData()) {
          completion(std::nullopt, finished->error() ? finished->error()
                                                     : LSKErrorWithCodeAndUserInfo(LSKErrorItemNotFound));
          return;
        }
        // More than the share announced is never written: the inbox's
        // bounds were counted with the announced size.
        if (fetched->resourceData()->size() > maximumBytes) {
          // A file of exactly the announced size passes. With 1000 bytes announced, 1000 are
          // accepted and 1001 are refused before a folder is made.
          completion(std::nullopt, LSKErrorWithCodeAndUserInfo(
                                       LSKErrorFileCopyFailed,
                                       {{PFLocalizedFailureReasonErrorKey,
                                         PFValue(std::string("The device sent more than the file's announced size."))}}));
          return;
        }
        // A folder of its own for each download keeps two files with the same name from
        // overwriting each other.
        auto folder = mxk_uniqueTempDirectory();
        if (!folder) {
          completion(std::nullopt, LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable));
          return;
        }
        const PFURL file = folder->URLByAppendingPathComponent(fileName);
        PFErrorRef error;
        // Mode 0600 lets only the user running the daemon read and write the file.
        if (!PFFileManager::defaultManager().writeDataAtomically(*fetched->resourceData(), file.path(), 0600, &error)) {
          completion(std::nullopt, error);
          return;
        }
        completion(std::vector<PFURL>{file}, nullptr);
        // The inbox has moved the file into its own folder by now.
        PFErrorRef ignored;
        (void)mxk_safeRemoveItemAtURL(PFFileManager::defaultManager(), *folder, &ignored);
      },
      KXTOperationEventFinished);
  // Queued only now that the finished handler is attached, so the end of the operation cannot be
  // missed.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

// Tells the sharing device, over its class connection, that its share was
// not taken; the device's answer is only logged.
void daemonSharedLinkRefuse(const std::weak_ptr<MXKLessonaryManager>& weakHub, const std::string& deviceIdentifier,
                            const std::optional<std::string>& itemName, const PFErrorRef& error) {
  auto hub = weakHub.lock();
  // A refusal has no completion, so without a hub or a device to tell it is dropped silently.
  if (!hub || deviceIdentifier.empty()) return;
  auto request = std::make_shared<LSKRefuseStudentShareRequest>();
  request->setSharedItemName(itemName);
  // Without an error the device still gets a code, LSKErrorUnknown, but no reason text.
  request->setErrorCode(error ? error->code() : LSKErrorUnknown);
  request->setLocalizedReason(error ? std::optional<std::string>(error->localizedDescription()) : std::nullopt);
  auto operation = hub->taskOperationToPerformRequestOnDeviceWithIdentifier(request, deviceIdentifier);
  auto target = std::make_shared<PFObject>();
  operation->addTargetSelectorForOperationEvents(
      target,
      [target, deviceIdentifier](const std::shared_ptr<KXTOperation>& finished) {
        if (finished->error())
          mxk_lessonaryGeneral().info("Device %{public}@ was not told of its refused share: %{public}@", deviceIdentifier,
                                      PFVerboseDescription(finished->error()));
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

}  // namespace

// Takes the hub as it must already exist: the callbacks made here point to it, and it is handed
// the inbox at the end.
MXKDaemonSharedLinkInbox mxk_makeDaemonSharedLinkInbox(const std::shared_ptr<MXKLessonaryManager>& hub) {
  auto& files = PFFileManager::defaultManager();
  std::shared_ptr<MXKFileBackedObjectStore> manifest;
  std::shared_ptr<MXKFileBackedObjectStore> trashedCopies;
  if (auto folder = mxk_sharedLinksDirectoryURL()) {
    PFErrorRef error;
    // A folder that cannot be created is only logged, and the inbox is still made. Mode 0700 keeps
    // other users out.
    if (!files.createDirectoryAtPath(folder->path(), true, 0700, &error))
      mxk_lessonaryGeneral().error("Failed to create shared links directory: %{public}@", PFVerboseDescription(error));
    // Without a shared links folder this stays null, and the inbox is made without a store for
    // trashed copies.
    trashedCopies = std::make_shared<MXKFileBackedObjectStore>(folder->URLByAppendingPathComponent("TrashedCopies", true));
  }
  // The manifest, unlike the trashed copies, is never null: without a folder the inbox gets a
  // store made with no location.
  if (auto folder = mxk_sharedLinksManifestDirectoryURL())
    manifest = std::make_shared<MXKFileBackedObjectStore>(*folder);
  else
    manifest = std::make_shared<MXKFileBackedObjectStore>();

  MXKDaemonSharedLinkInbox inbox;
  inbox.manager = MXKSharedLinkManager::make(manifest, trashedCopies);
  auto forwarder = std::make_shared<MXKDaemonSharedLinkForwarder>(hub);
  inbox.manager->setDelegate(forwarder);
  // Returned with the manager because the caller has to keep it: the local pointer goes away with
  // this function, and the forwarding would stop.
  inbox.delegate = forwarder;
  std::weak_ptr<MXKLessonaryManager> weakHub = hub;
  // Both callbacks capture the weak pointer, not the hub parameter, so an inbox that outlives the
  // hub does not keep it alive.
  inbox.manager->setDownloader(
      [weakHub](const MXKSharedLinkManager::Download& download, MXKSharedLinkManager::DownloadCompletion completion) {
        daemonSharedLinkDownload(weakHub, download, std::move(completion));
      });
  inbox.manager->setRefuser([weakHub](const std::string& deviceIdentifier, const std::optional<std::string>& itemName,
                                      const PFErrorRef& error) {
    daemonSharedLinkRefuse(weakHub, deviceIdentifier, itemName, error);
  });
  // Comes last, so the hub receives an inbox that already has its delegate, downloader and
  // refuser.
  hub->setSharedLinkManager(inbox.manager);
  return inbox;
}

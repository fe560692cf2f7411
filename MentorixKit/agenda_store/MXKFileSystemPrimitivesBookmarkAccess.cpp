/*
 * Wraps two file system services for the publisher library: a started bookmark access becomes a
 * cancellable token, and container change callbacks become a publisher of availability.
 */
#include "MentorixKit/agenda_store/MXKFileSystemPrimitivesBookmarkAccess.h"

#include "platform/foundation/PFCancelable.h"

PFResult<std::shared_ptr<pub::AnyCancellable>> mxk_bookmarkAccessToken(const MXKFileSystemPrimitivesRef& fileSystem,
                                                                         const PFURL& url) {
  if (!fileSystem->startAccessingBookmarkURL(url))
    return PFResult<std::shared_ptr<pub::AnyCancellable>>(MXKError(MXKErrorCodeBookmarkInaccessible));
  // The block owns the file system and a copy of the URL, so the stop reaches the same file system
  // however long the token is kept.
  auto stop = std::make_shared<PFBlockCancelable>([fileSystem, url] { fileSystem->stopAccessingBookmarkURL(url); });
  return std::make_shared<pub::AnyCancellable>(PFCancelableRef(stop));
}

Publishers::MXKSubscriptionBridge<bool> mxk_isCloudAvailablePublisher(const MXKFileSystemPrimitivesRef& fileSystem) {
  std::weak_ptr<MXKFileSystemPrimitives> weakFileSystem = fileSystem;
  return Publishers::MXKSubscriptionBridge<bool>(
      [weakFileSystem](auto handler) -> LSKCancelableRef {
        if (auto strong = weakFileSystem.lock()) {
          if (auto cancelable = strong->subscribeToUbiquitousContainerChangesWithHandler(
                  [handler](bool available) { handler(available); }))
            return cancelable;
        }
        // Without a file system or a subscription, the subscriber still gets a handle, one that
        // does nothing when cancelled.
        return std::make_shared<PFBlockCancelable>([] {});
      });
}

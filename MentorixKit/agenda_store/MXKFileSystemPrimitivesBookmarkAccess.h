#pragma once
// Security-scoped access to bookmark URLs, written once over any file-system
// primitives: a scoped call and a cancellable token, each matching a
// successful start with exactly one stop; and a publisher telling whether
// the cloud drive can be used. A start that fails is MentorixKit error 52
// ("Unable to access the bookmark URL.").

#include <functional>
#include <memory>

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/observation/MXKSubscriptionBridge.h"
#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFURL.h"
#include "platform/publish/AnyCancellable.h"

using MXKFileSystemPrimitivesRef = std::shared_ptr<MXKFileSystemPrimitives>;

// Calls `handler` with the URL while access is held, and stops access
// whether it succeeded or failed. The handler is not called when access
// cannot start.
template <class T>
PFResult<T> mxk_accessingBookmarkURL(const MXKFileSystemPrimitivesRef& fileSystem, const PFURL& url,
                                     const std::function<PFResult<T>(const PFURL&)>& handler) {
  if (!fileSystem->startAccessingBookmarkURL(url)) return PFResult<T>(MXKError(MXKErrorCodeBookmarkInaccessible));
  PFResult<T> result = handler(url);
  fileSystem->stopAccessingBookmarkURL(url);
  return result;
}

// Access held until the token is cancelled or released, whichever comes first.
PFResult<std::shared_ptr<pub::AnyCancellable>> mxk_bookmarkAccessToken(const MXKFileSystemPrimitivesRef& fileSystem,
                                                                         const PFURL& url);

// Whether the cloud drive is available: the current answer on subscription,
// then again after every change of the cloud identity (repeats included).
// Holds the file system weakly: once it is gone, subscriptions get no values.
Publishers::MXKSubscriptionBridge<bool> mxk_isCloudAvailablePublisher(const MXKFileSystemPrimitivesRef& fileSystem);

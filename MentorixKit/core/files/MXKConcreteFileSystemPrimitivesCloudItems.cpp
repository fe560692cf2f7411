// The cloud drive side of the file-system primitives: account token, item
// download state and the subscription to the drive's availability.
#include <functional>

#include "MentorixKit/core/files/MXKConcreteFileMetadataQuery.h"
#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKFileErrorMapping.h"
#include "MentorixKit/core/files/MXKNimbraDrive.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileEventSource.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"

// Archives the identity token, so callers get opaque data to store or compare. Without an account
// there is no token and the result is nullopt.
std::optional<PFData> MXKConcreteFileSystemPrimitives::cloudToken() {
  auto token = MXKNimbraDrive::identityToken();
  if (!token) return std::nullopt;
  return PFKeyedArchiver::archivedDataWithRootObject(PFValue(*token), nullptr);
}

bool MXKConcreteFileSystemPrimitives::isCloudAvailable() { return MXKNimbraDrive::identityToken().has_value(); }

namespace {

// Follows the drive's account file: the drive folder when it exists (the
// account file is renamed into it), otherwise the home folder until the drive
// folder appears.
struct UbiquityWatch : std::enable_shared_from_this<UbiquityWatch> {
  std::function<void(bool)> handler;
  // The token last reported. check() compares against it to tell a change of account from an
  // unrelated file event.
  std::optional<PFData> token;
  PFCancelableRef homeWatch;
  PFCancelableRef driveWatch;
  bool cancelled = false;

  // Makes whichever watch is missing and can be called repeatedly. A watch that cannot be made
  // stays empty and is tried again at the next event. The home watch is kept after the drive watch
  // exists.
  void arm() {
    std::weak_ptr<UbiquityWatch> weak = weak_from_this();
    auto changed = [weak](std::uint32_t) {
      if (auto self = weak.lock()) self->check();
    };
    if (!driveWatch) {
      auto watch = PFFileEventSource::watchPath(MXKNimbraDrive::folder(), PFFileEventSource::All, changed);
      if (watch.ok()) driveWatch = watch.value();
    }
    if (!homeWatch) {
      auto watch = PFFileEventSource::watchPath(PFHomeDirectory(), PFFileEventSource::Write, changed);
      if (watch.ok()) homeWatch = watch.value();
    }
  }

  void check() {
    if (cancelled) return;
    // arm() makes a drive watch only when this is empty, so the watch of a vanished folder has to
    // be dropped before a new folder can be followed.
    if (driveWatch && !PFFileManager::defaultManager().fileExistsAtPath(MXKNimbraDrive::folder())) driveWatch.reset();
    // Watches are renewed before the token is read, so a change just after the reading still
    // raises an event.
    arm();
    auto now = MXKNimbraDrive::identityToken();
    // Compares tokens, not availability: going from one account to another reports true again,
    // while an event that leaves the token alone reports nothing.
    if (now == token) return;
    token = now;
    const bool available = token.has_value();
    std::weak_ptr<UbiquityWatch> weak = weak_from_this();
    PFRunLoop::main().performBlock([weak, available] {
      // Tests `cancelled` again, because the subscription may have ended while this block was
      // queued.
      if (auto self = weak.lock(); self && !self->cancelled) self->handler(available);
    });
  }
};

}  // namespace

PFCancelableRef MXKConcreteFileSystemPrimitives::subscribeToUbiquitousContainerChangesWithHandler(
    std::function<void(bool available)> handler) {
  PF_ASSERT_MAIN_THREAD();
  auto watch = std::make_shared<UbiquityWatch>();
  watch->handler = std::move(handler);
  // Taken before the watches start, so later checks report changes relative to the state the first
  // call delivers.
  watch->token = MXKNimbraDrive::identityToken();
  const bool available = watch->token.has_value();
  // The first call is queued whatever happens to the subscription.
  PFRunLoop::main().performBlock([handler = watch->handler, available] { handler(available); });
  watch->arm();
  // The closure holds the watch strongly while the watches hold it weakly, so the returned object
  // keeps the subscription alive. Cancelling takes effect in a main-queue block; until that has
  // run, a handler call can still arrive.
  return PFMakeCancelable([watch] {
    PFRunLoop::main().performBlock([watch] {
      watch->cancelled = true;
      watch->homeWatch.reset();
      watch->driveWatch.reset();
    });
  });
}

bool MXKConcreteFileSystemPrimitives::isUbiquitousItemAtURL(const PFURL& url) {
  return url.isFileURL() && MXKNimbraDrive::containsPath(url.path());
}

// An item outside the drive has no status, and an empty optional does not equal Current, so it
// gives false.
bool MXKConcreteFileSystemPrimitives::isUbiquitousItemDownloadedAtURL(const PFURL& url) {
  return MXKNimbraDrive::statusOfItem(url.path()) == MXKNimbraDrive::ItemStatus::Current;
}

bool MXKConcreteFileSystemPrimitives::startDownloadingUbiquitousItemAtURL(const PFURL& url, PFErrorRef* error) {
  PFErrorRef e;
  if (MXKNimbraDrive::startDownloadingItem(url.path(), &e)) return true;
  return MXKFailWithFileError(error, e, MXKFileAccess::Write);
}

bool MXKConcreteFileSystemPrimitives::evictUbiquitousItemAtURL(const PFURL& url, PFErrorRef* error) {
  PFErrorRef e;
  if (MXKNimbraDrive::setStatusOfItem(url.path(), MXKNimbraDrive::ItemStatus::NotDownloaded, &e)) return true;
  return MXKFailWithFileError(error, e, MXKFileAccess::Write);
}

std::shared_ptr<MXKFileMetadataQuery> MXKConcreteFileSystemPrimitives::makeQueryForCriteria(
    const std::shared_ptr<MXKFileMetadataQueryCriteria>& criteria) {
  PF_PARAMETER_ASSERT(criteria);
  return std::make_shared<MXKConcreteFileMetadataQuery>(*criteria);
}

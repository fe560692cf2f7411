// The bodies of the handlers that bring a cloud agenda here and that check
// the app and the daemon see one cloud container (one header each).
#include <cmath>

#include <unistd.h>

#include "MentorixKit/agenda_store/MXKDownloadAgendaOperation.h"
#include "MentorixKit/agenda_store/MXKResolveUbiquityContainerDifferencesOperation.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/observation/MXKCancellableAdditions.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKProcessPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTaskSession.h"

// --- Download -----------------------------------------------------------------

void MXKDownloadAgendaOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto download = acceptedRequest<MXKDownloadAgendaRequest>(request);
  if (!download) return;
  // With 100 units in total, a download percentage can be stored as the completed count unchanged.
  setTotalUnitCount(100);
  setCompletedUnitCount(0);
  identifier_ = *download->agendaIdentifier();
  auto store = agendaStore();
  // This subscription keeps the store listing while the operation runs; the sink below only
  // receives what is published.
  subscriptions_.push_back(store->subscribeToDescriptorUpdates());
  const bool listed = store->filePointers().has_value();
  std::weak_ptr<MXKDownloadAgendaOperation> weak = sharedAs<MXKDownloadAgendaOperation>();
  subscriptions_.push_back(store->descriptorsPublisher().sink([weak](const MXKAgendaStore::Descriptors& descriptors) {
    auto operation = weak.lock();
    if (!operation || !descriptors) return;
    // Each list that arrives before the start queues a call, and startDownloading lets only the
    // first one through.
    if (!operation->startRequested_) {
      // The store's file pointers read as this list only once its
      // publication is over.
      PFDispatchMain([weak] {
        if (auto self = weak.lock()) self->startDownloading();
      });
    }
    // The same list also serves as a progress report. If it shows the agenda as downloaded, the
    // operation ends here, before any start was requested.
    for (const auto& descriptor : *descriptors) {
      if (descriptor && descriptor->identifier() == operation->identifier_) {
        operation->updateWith(*descriptor);
        break;
      }
    }
  }));
  // With a list at hand there is nothing to wait for and no timer is set. A start that the sink
  // has queued meanwhile finds startRequested_ set and returns.
  if (listed) return startDownloading();
  // Nobody else keeps the store listing: its first list is on its way.
  firstListingTimer_ = MXK::P()->timer()->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "MXKDownloadAgendaOperation first listing", kMXKDownloadAgendaFirstListingTimeout, [weak] {
        if (auto operation = weak.lock()) operation->firstListingTimedOut();
      });
}

void MXKDownloadAgendaOperation::startDownloading() {
  if (startRequested_) return;
  // The flag settles the race between the first list and the timer: whichever sets it first shuts
  // the other out.
  startRequested_ = true;
  if (firstListingTimer_) firstListingTimer_->cancel();
  // Handed to the platform even when the agenda turned out to be here
  // already and the operation has ended.
  auto started = agendaStore()->startDownloadingAgendaWithIdentifier(identifier_);
  // A successful start does not end the operation; that is left to updateWith, once a published
  // descriptor reads as downloaded.
  if (!started.ok()) endIfExecutingWithError(started.error());
}

void MXKDownloadAgendaOperation::firstListingTimedOut() {
  if (startRequested_) return;
  // Set here too, so that a list arriving after the timeout no longer starts a download.
  startRequested_ = true;
  endIfExecutingWithError(MXKError(MXKErrorCodeAgendaStoreNotObserving));
}

void MXKDownloadAgendaOperation::updateWith(const MXKAgendaDescriptor& descriptor) {
  // Lists can still come in between the end of the operation and the release of its subscriptions
  // on the main thread.
  if (!isExecuting()) return;
  switch (descriptor.downloadStatus()) {
    case MXKAgendaDownloadStatusDownloaded:
      setCompletedUnitCount(100);
      // Success carries no result object; the finished download is the whole answer.
      endOperationWithResultObject(nullptr);
      return;
    case MXKAgendaDownloadStatusDownloading: {
      // A percentage from a peer's metadata: anything else than 0...100 is clamped.
      double percentage = descriptor.downloadPercentage();
      // Must come before the clamp, which would let a NaN through to the integer conversion, where
      // its result is undefined. Infinity becomes 0 as well, not 100.
      if (!std::isfinite(percentage)) percentage = 0;
      percentage = std::clamp(percentage, 0.0, 100.0);
      // The fraction is cut off: 42.7 gives 42, 150 gives 100 and -5 gives 0. Reaching 100 here
      // does not end the operation; only the downloaded status does.
      setCompletedUnitCount(static_cast<std::int64_t>(percentage));
      return;
    }
    // Other statuses leave the progress as it is and the operation waiting for the next list.
    default:
      return;
  }
}

void MXKDownloadAgendaOperation::operationWillFinish() {
  // The base class releases only its own waiting state. This operation does not go through
  // whenStoreHasListed, so its timer and subscriptions are released below.
  MXKAgendaTaskOperation::operationWillFinish();
  auto release = [](MXKDownloadAgendaOperation& operation) {
    if (operation.firstListingTimer_) operation.firstListingTimer_->cancel();
    mxk_cancelAll(operation.subscriptions_);
  };
  if (PFIsMainThread()) return release(*this);
  PFDispatchMain([self = sharedAs<MXKDownloadAgendaOperation>(), release] { release(*self); });
}

// --- Resolve ubiquity-container differences -----------------------------------

bool MXKResolveUbiquityContainerDifferencesOperation::containersAgree(const std::optional<PFURL>& daemon,
                                                                      const std::optional<PFURL>& client) {
  // Two absent containers agree, while one present and one absent do not.
  if (!daemon || !client) return !daemon && !client;
  // Standardized first, so that two spellings of one path, such as /a/./b and /a/b, do not count
  // as a difference.
  return daemon->URLByStandardizingPath() == client->URLByStandardizingPath();
}

void MXKResolveUbiquityContainerDifferencesOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto resolve = acceptedRequest<MXKResolveUbiquityContainerDifferencesRequest>(request);
  if (!resolve) return;
  const auto daemonContainer = MXK::P()->fileSystem()->ubiquityContainerURL();
  if (containersAgree(daemonContainer, resolve->ubiquityContainerURL())) return endIfExecutingWithResultObject(nullptr);
  // Ending the daemon is for the teacher's own admin sessions only.
  auto session = this->session();
  auto remote = session ? std::dynamic_pointer_cast<KXTRemoteTransport>(session->transport()) : nullptr;
  const bool sameUser = session && (!remote || !remote->peerUserID() || *remote->peerUserID() == ::geteuid());
  if (!sameUser) return endIfExecutingWithError(MXKError(MXKErrorCodeOperationNotAvailableForUser));
  mxk_lessonaryGeneral().error("Lessonary and mentorixd disagree on ubiquity containers. Tearing down mentorixd.");
  // No result or error is set on this path: the process exits instead of ending the operation.
  MXK::P()->process()->exitWithStatus(0);
}

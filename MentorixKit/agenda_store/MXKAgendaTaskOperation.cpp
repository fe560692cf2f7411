/*
 * Holds an operation back until the store has a list, and guards its ending. whenStoreHasListed
 * parks the body in listedBody_, and either a published list or the timer takes it out again;
 * whichever comes first leaves nothing for the other, so the body and the timeout error exclude
 * each other. Work that may begin on another thread is sent to the main queue, where the waiting
 * state is used.
 */
#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/observation/MXKCancellableAdditions.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"

std::shared_ptr<MXKAgendaStore> MXKAgendaTaskOperation::agendaStore() {
  PF_ASSERT_MAIN_THREAD();
  return MXK::WB()->service<MXKAgendaStore>();
}

void MXKAgendaTaskOperation::didCancel() {
  std::weak_ptr<MXKAgendaTaskOperation> weak = sharedAs<MXKAgendaTaskOperation>();
  // Whether the operation still executes is asked on the main thread, so a result that got there
  // first stands and the cancellation is dropped.
  PFDispatchMain([weak] {
    if (auto operation = weak.lock()) operation->endIfExecutingWithError(MXKKXTError(KXTErrorCancelled));
  });
}

void MXKAgendaTaskOperation::operationWillFinish() {
  MXKMentorixTaskOperation::operationWillFinish();
  auto release = [](MXKAgendaTaskOperation& operation) {
    operation.listedBody_ = nullptr;
    if (operation.firstListingTimer_) operation.firstListingTimer_->cancel();
    mxk_cancelAll(operation.listingSubscriptions_);
  };
  if (PFIsMainThread()) return release(*this);
  // The strong reference keeps the operation alive until its main-thread state has been let go.
  PFDispatchMain([self = sharedAs<MXKAgendaTaskOperation>(), release] { release(*self); });
}

void MXKAgendaTaskOperation::endIfExecutingWithResultObject(std::shared_ptr<PFObject> result) {
  if (isExecuting()) endOperationWithResultObject(std::move(result));
}

void MXKAgendaTaskOperation::endIfExecutingWithError(PFErrorRef error) {
  // A failure without an error still ends the operation with one.
  if (!error) error = MXKError(MXKErrorCodeUnknown);
  if (isExecuting()) endOperationWithError(std::move(error));
}

void MXKAgendaTaskOperation::whenStoreHasListed(std::function<void()> body) {
  PF_ASSERT_MAIN_THREAD();
  listedBody_ = std::move(body);
  auto store = agendaStore();
  if (store->filePointers().has_value()) return runListedBody();
  listingSubscriptions_.push_back(store->subscribeToDescriptorUpdates());
  std::weak_ptr<MXKAgendaTaskOperation> weak = sharedAs<MXKAgendaTaskOperation>();
  listingSubscriptions_.push_back(store->descriptorsPublisher().sink([weak](const MXKAgendaStore::Descriptors& listed) {
    // An absent list means the store has not listed yet; a present but empty one counts.
    if (!listed) return;
    // The store's file pointers read as this list only once its
    // publication is over.
    PFDispatchMain([weak] {
      if (auto operation = weak.lock()) operation->runListedBody();
    });
  }));
  firstListingTimer_ = MXK::P()->timer()->scheduleTimerWithIdentifierTimeIntervalFireHandler(
      "MXKAgendaTaskOperation first listing", kMXKAgendaFirstListingTimeout, [weak] {
        auto operation = weak.lock();
        if (!operation || !operation->listedBody_) return;
        operation->listedBody_ = nullptr;
        operation->endIfExecutingWithError(MXKError(MXKErrorCodeAgendaStoreNotObserving));
      });
}

void MXKAgendaTaskOperation::runListedBody() {
  if (!listedBody_) return;
  // Taken out before it runs: several lists may each queue a call here, and the later ones find no
  // body and return.
  auto body = std::move(listedBody_);
  listedBody_ = nullptr;
  if (firstListingTimer_) firstListingTimer_->cancel();
  if (isExecuting()) body();
}

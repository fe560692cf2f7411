/*
 * Downloads store icons and hands the images to callbacks. A parent operation builds one child per
 * record, queues them all and waits for the group. A child starts a network task on the main
 * thread, decodes the answer on a background queue and returns to the main thread to clip and box
 * the image as its result object; the finish hook then unboxes it for the callback. The running
 * task and the list of children are handled on the main thread, so cancellation is posted there
 * too.
 */
#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartIconOperations.h"

#include "LessonaryViewModelKit/catalog_inbox/support/LVMCatalogOperationSteps.h"
#include "LessonaryViewModelKit/foundation/colors/LVMSquircleFactory.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMOperationQueueAdditions.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/LSKDataAdditions.h"

PFImageRef lvm_softmartIconBitmapWithData(const PFData& data) {
  // The size is tested first, so an oversized body is turned away before its content is looked at.
  // The cap is inclusive: 1,048,576 bytes pass, 1,048,577 give nullptr.
  if (data.size() > LVMSoftmartIconMaximumBytes || !lsk_isPNGData(data)) return nullptr;
  return MXKCGImageUtilities::createCGImageWithDataFittingSide(data, LVMSoftmartIconPixelSide);
}

// Decodes and wraps in one synchronous call, for callers that already hold the bytes. A failed
// decode and a failed wrap give the same error, and a null `error` pointer is allowed.
std::shared_ptr<MXKImage> lvm_softmartIconImageWithData(const PFData& data, PFErrorRef* error) {
  PFImageRef bitmap = lvm_softmartIconBitmapWithData(data);
  std::shared_ptr<MXKImage> image = bitmap ? MXKImages::imageWithCGImage(bitmap) : nullptr;
  if (!image && error) *error = MXKInvalidParameter("data");
  return image;
}

// --- one icon

LVMFetchSoftmartIconOperation::LVMFetchSoftmartIconOperation(std::optional<PFURL> iconURL,
                                                             LVMSoftmartURLSessionRef URLSession,
                                                             bool shouldMakeSquircle, IconHandler iconHandler)
    : iconURL_(std::move(iconURL)),
      URLSession_(std::move(URLSession)),
      shouldMakeSquircle_(shouldMakeSquircle),
      iconHandler_(std::move(iconHandler)) {}

void LVMFetchSoftmartIconOperation::main() { lvm_postStepToMain(*this, &LVMFetchSoftmartIconOperation::run); }

void LVMFetchSoftmartIconOperation::run() {
  // A cancel can arrive between main() posting this step and the step running. No task exists then
  // for didCancel to stop, so the operation has to be ended here.
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  // A record without an icon address is no failure: the operation succeeds with a null result, and
  // the handler is not called.
  if (!iconURL_) return endOperationWithResultObject(nullptr);
  // Icons come from the store's servers only: an answer that names any other
  // kind of address is not fetched at all.
  if (iconURL_->scheme() != "https") return endOperationWithError(MXKInvalidParameter("iconURL"));
  // The operation owns the task through task_, so the answer block holds it weakly; a strong
  // capture could tie the two into a cycle. If the operation is gone, the answer is dropped.
  auto weakSelf = weakAs<LVMFetchSoftmartIconOperation>();
  task_ = URLSession_->dataTaskWithURL(*iconURL_, [weakSelf](PFResult<PFHTTPResponse> result) {
    if (auto self = weakSelf.lock()) self->taskDidFinish(std::move(result));
  });
}

void LVMFetchSoftmartIconOperation::taskDidFinish(PFResult<PFHTTPResponse> result) {
  PF_ASSERT_MAIN_THREAD();
  // Cleared before anything else, so that a cancel block still waiting on the main thread finds no
  // task and does not end the operation a second time.
  task_.reset();
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  if (auto failure = lvm_softmartErrorForResponse(result)) return endOperationWithError(failure);
  if (result->body.empty()) return endOperationWithError(MXKError(MXKErrorCodeEmptyResponseBody));
  // The store's bytes are decoded on the background queue; the operation
  // goes on on the main thread.
  auto weakSelf = weakAs<LVMFetchSoftmartIconOperation>();
  // The block owns the bytes and touches no member of the operation, so decoding needs no lock.
  // The weak reference is only resolved back on the main thread.
  KXTOperationQueue::lsk_backgroundQueue()->addOperationWithBlock([weakSelf, body = std::move(result->body)] {
    PFImageRef bitmap = lvm_softmartIconBitmapWithData(body);
    PFRunLoop::main().performBlock([weakSelf, bitmap = std::move(bitmap)] {
      if (auto self = weakSelf.lock()) self->iconDidDecode(bitmap);
    });
  });
}

void LVMFetchSoftmartIconOperation::iconDidDecode(const PFImageRef& bitmap) {
  PF_ASSERT_MAIN_THREAD();
  // A cancel during decoding finds task_ empty and does nothing itself; this check is what ends
  // the operation in that case.
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  std::shared_ptr<MXKImage> image = bitmap ? MXKImages::imageWithCGImage(bitmap) : nullptr;
  if (!image) return endOperationWithError(MXKInvalidParameter("data"));
  // Clipping is best effort: when it fails, the unclipped image is kept and the operation still
  // succeeds.
  if (shouldMakeSquircle_) {
    if (auto clipped = LVMSquircleFactory::appIconSquircleForImage(image)) {
      image = clipped;
    } else {
      lvm_lessonaryGeneral().error("Failed to turn image into squircle");
    }
  }
  endOperationWithResultObject(std::make_shared<LVMSoftmartIcon>(image));
}

// Delivers the image from the result object instead of from iconDidDecode, so ends with an error
// or a null result pass through here without calling the handler. Moving the handler into a local
// means it runs at most once, and what it captured is released when this returns.
void LVMFetchSoftmartIconOperation::operationWillFinish() {
  auto handler = std::move(iconHandler_);
  iconHandler_ = nullptr;
  auto box = std::dynamic_pointer_cast<LVMSoftmartIcon>(resultObject());
  PF_ASSERT(!resultObject() || box, "expected view model to conform to %@, “%@” does not", std::string("MXKImage"),
            resultObject() ? resultObject()->className() : std::string());
  if (handler && box) handler(box->image());
}

// Ends the operation only while a download is running. Before run() has started the task, or while
// the bytes are being decoded, task_ is empty and the next step's isCanceled() check does the
// ending. The hop to the main thread keeps this from racing with taskDidFinish over task_.
void LVMFetchSoftmartIconOperation::didCancel() {
  auto weakSelf = weakAs<LVMFetchSoftmartIconOperation>();
  PFDispatchMain([weakSelf] {
    auto self = weakSelf.lock();
    if (!self || !self->task_) return;
    // A cancelled download never answers; the operation ends here instead.
    self->task_->cancel();
    self->task_.reset();
    self->endOperationWithError(lvm_catalogCancelledError());
  });
}

std::shared_ptr<LVMFetchSoftmartIconOperation> lvm_operationToPopulateIconWithURLSession(
    const LVMConcreteSoftmartRecordRef& record, const LVMSoftmartURLSessionRef& URLSession) {
  // The handler keeps only a weak reference, so a slow download does not keep its record alive; if
  // the record is gone, the image is discarded. Clipping is asked for when platform() is exactly
  // 1.
  std::weak_ptr<LVMConcreteSoftmartRecord> weakRecord = record;
  return std::make_shared<LVMFetchSoftmartIconOperation>(
      record->iconURL(), URLSession, record->platform() == 1, [weakRecord](const std::shared_ptr<MXKImage>& image) {
        PF_ASSERT_MAIN_THREAD();
        if (auto owner = weakRecord.lock()) owner->setIcon(image);
      });
}

// --- all icons of a lookup

LVMPopulateSoftmartRecordIconsOperation::LVMPopulateSoftmartRecordIconsOperation(
    std::vector<LVMConcreteSoftmartRecordRef> records, LVMSoftmartURLSessionRef URLSession)
    : records_(std::move(records)), URLSession_(std::move(URLSession)) {}

void LVMPopulateSoftmartRecordIconsOperation::main() {
  lvm_postStepToMain(*this, &LVMPopulateSoftmartRecordIconsOperation::run);
}

void LVMPopulateSoftmartRecordIconsOperation::run() {
  if (isCanceled()) return endOperationWithError(lvm_catalogCancelledError());
  std::vector<std::shared_ptr<PFOperation>> operations;
  for (const auto& record : records_) {
    auto operation = lvm_operationToPopulateIconWithURLSession(record, URLSession_);
    // Each pair keeps a child next to its record, so checkForErrors can name the record of a
    // failed child and didCancel can reach children already queued.
    operationsByRecord_.emplace_back(record, operation);
    operations.push_back(operation);
  }
  // Queued in a second loop, after the list is complete, so no child starts while others are still
  // being built.
  for (const auto& operation : operations) KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  auto weakSelf = weakAs<LVMPopulateSoftmartRecordIconsOperation>();
  lvm_waitForOperationsToFinishAndPerformBlock(PFOperationQueue::mainQueue(), operations, [weakSelf] {
    if (auto self = weakSelf.lock()) self->checkForErrors();
  });
}

// Runs once the children have finished. Errors are read from the children and logged, and the null
// result tells the waiting operation only that the icons are done; the images are already on their
// records. A cancelled child counts as an error here and is logged like the rest.
void LVMPopulateSoftmartRecordIconsOperation::checkForErrors() {
  for (const auto& [record, operation] : operationsByRecord_) {
    if (auto error = operation->error()) {
      lvm_lessonaryGeneral().error("Failed to populate icon for storeIdentifier %@, bundleIdentifier %@: %{public}@",
                                   record->storeIdentifier(), record->bundleIdentifier(), error->verboseDescription());
    }
  }
  endOperationWithResultObject(nullptr);
}

// Passes the cancel on without ending this operation: the children end, the wait block runs and
// checkForErrors finishes. If run() has not happened yet the list is empty, and run() ends the
// operation itself.
void LVMPopulateSoftmartRecordIconsOperation::didCancel() {
  auto weakSelf = weakAs<LVMPopulateSoftmartRecordIconsOperation>();
  PFDispatchMain([weakSelf] {
    if (auto self = weakSelf.lock()) {
      for (const auto& [record, operation] : self->operationsByRecord_) operation->cancel();
    }
  });
}

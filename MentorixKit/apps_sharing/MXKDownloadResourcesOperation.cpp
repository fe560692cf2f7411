/*
 * Downloads the requested resources with the active course's credentials and answers with the URLs
 * of the files. Validation guarantees the fields that runWithRequest() reads without checking;
 * that method gathers the identity and certificates and puts an inner download operation on the
 * background queue. The inner operation's progress and finish events are passed on as this
 * operation's own progress, result or error.
 */
#include "MentorixKit/apps_sharing/MXKDownloadResourcesOperation.h"

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/resources/LSKDownloadResourcesOperation.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"

bool MXKDownloadResourcesOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  if (!KXTTaskOperation::validateRequest(request, error)) return false;
  auto download = std::dynamic_pointer_cast<MXKDownloadResourcesRequest>(request);
  // Puts the name of the offending field into the error, so an empty list of resources is reported
  // as "request.resources".
  auto invalid = [&](const char* name) {
    return PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter,
                                                         {{kLSKInvalidParameterErrorKey, PFValue(name)}}));
  };
  if (!download) return invalid("request");
  if (!download->courseIdentifier()) return invalid("request.courseIdentifier");
  if (!download->studentIdentifier()) return invalid("request.studentIdentifier");
  // A missing list and an empty one are both refused, which lets runWithRequest() dereference the
  // list directly.
  if (!download->resources() || download->resources()->empty()) return invalid("request.resources");
  return true;
}

std::string MXKDownloadResourcesOperation::downloadsDirectory() {
  return PFPathByAppendingComponent(PFFileManager::defaultManager().cachesDirectory(), "Downloaded Resources");
}

void MXKDownloadResourcesOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  // The unchecked cast relies on validateRequest() having accepted the class of the request.
  auto download = std::static_pointer_cast<MXKDownloadResourcesRequest>(request);
  if (!manager_) manager_ = mxk_daemonLessonaryManager();
  const auto& active = manager_->activeCourseIdentifier();
  if (!active) return endOperationWithError(MXKErrorWithCodeAndUserInfo(MXKErrorCodeCourseNotActive, nullptr));
  auto session = manager_->catalogController()->credentialAccessSessionForCourseWithIdentifier(active);
  auto identity = session ? session->mentorixActiveIdentity() : nullptr;
  // A missing session and missing certificates both become an empty list, so the one check below
  // covers them together with a missing identity.
  auto certificates = session ? session->studentCertificates().value_or(MXKCredentialAccessSession::Certificates{})
                              : MXKCredentialAccessSession::Certificates{};
  if (!identity || certificates.empty())
    return endOperationWithError(LSKErrorWithCodeAndUserInfo(LSKErrorMissingCredentials));
  // Each run gets its own directory named by a new UUID, so two downloads with equal file names do
  // not overwrite each other.
  downloadOperation_ = std::make_shared<LSKDownloadResourcesOperation>(
      *download->resources(), identity, std::move(certificates),
      PFPathByAppendingComponent(downloadsDirectory(), PFUUID::UUID().UUIDString()));
  // This operation owns the inner one, which keeps the handlers; strong captures would tie the two
  // together for good.
  auto weak = weakAs<MXKDownloadResourcesOperation>();
  downloadOperation_->addTargetSelectorForOperationEvents(
      nullptr,
      [weak](const std::shared_ptr<KXTOperation>& progressed) {
        if (auto self = weak.lock()) self->downloadOperationDidProgress(progressed);
      },
      KXTOperationEventProgressed);
  downloadOperation_->addTargetSelectorForOperationEvents(
      nullptr,
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) self->downloadOperationDidFinish(finished);
      },
      KXTOperationEventFinished);
  // Queued only after both handlers are attached, so that no event, not even a quick finish, is
  // missed.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(downloadOperation_);
}

void MXKDownloadResourcesOperation::downloadOperationDidProgress(const std::shared_ptr<KXTOperation>& operation) {
  // The total is set first, so the completed count is never measured against an older total.
  setTotalUnitCount(operation->totalUnitCount());
  setCompletedUnitCount(operation->completedUnitCount());
}

void MXKDownloadResourcesOperation::downloadOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // A failed download answers with the error alone; URLs of files that did arrive are not
  // reported.
  if (auto error = operation->error()) return endOperationWithError(error);
  auto result = std::make_shared<MXKDownloadResourcesResultObject>();
  // The cast holds because this handler is attached only to downloadOperation_.
  result->setResourceFileURLs(std::static_pointer_cast<LSKDownloadResourcesOperation>(operation)->resourceFileURLs());
  endOperationWithResultObject(result);
}

void MXKDownloadResourcesOperation::didCancel() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKDownloadResourcesOperation>()] {
    // There is no inner operation yet if the cancel comes before the download was set up.
    if (self->downloadOperation_) self->downloadOperation_->cancel();
    // Ends at once instead of waiting for the inner operation to finish. The check covers the case
    // where its finish handler, or an earlier failure, has already ended this one.
    if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}

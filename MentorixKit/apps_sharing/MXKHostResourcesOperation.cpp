/*
 * Hosts files for the active course by wrapping an LSKHostResourcesOperation and relaying its
 * events to the client as notifications. The request is validated first, then the course's
 * identity and student certificates are collected, and only then is the inner operation built,
 * observed and queued. The operation ends when the inner one finishes, when the active course
 * changes or when it is cancelled. Whichever comes first wins, because the handlers check
 * isExecuting before they end it.
 */
#include "MentorixKit/apps_sharing/MXKHostResourcesOperation.h"

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/resources/LSKHostResourcesConfiguration.h"
#include "platform/lessonarykit/resources/LSKHostResourcesOperation.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/resources/LSKResource.h"

// Checks what runWithRequest later takes for granted: the request's class and a list of URLs that
// is present and not empty. Each refusal names the offending parameter in the error's user info.
bool MXKHostResourcesOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  if (!KXTTaskOperation::validateRequest(request, error)) return false;
  auto host = std::dynamic_pointer_cast<MXKHostResourcesRequest>(request);
  auto invalid = [&](const char* name) {
    return PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter,
                                                         {{kLSKInvalidParameterErrorKey, PFValue(name)}}));
  };
  if (!host) return invalid("request");
  if (!host->resourceURLs() || host->resourceURLs()->empty()) return invalid("request.resourceURLs");
  // Only files of this computer; a negative limit is no limit to keep.
  for (const auto& URL : *host->resourceURLs())
    if (!URL.isFileURL()) return invalid("request.resourceURLs");
  // The limit is later cast to an unsigned 64-bit number, where -1 would become
  // 18446744073709551615, so negative values must stop here.
  if (host->maximumAllowedDownloads() && *host->maximumAllowedDownloads() < 0)
    return invalid("request.maximumAllowedDownloads");
  return true;
}

void MXKHostResourcesOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  // The unchecked cast, and the dereference of the URLs below, rely on validateRequest having
  // accepted this request.
  auto host = std::static_pointer_cast<MXKHostResourcesRequest>(request);
  // A manager set beforehand is kept; the daemon's own is only the fallback.
  if (!manager_) manager_ = mxk_daemonLessonaryManager();
  const auto& active = manager_->activeCourseIdentifier();
  if (!active) return endOperationWithError(MXKErrorWithCodeAndUserInfo(MXKErrorCodeCourseNotActive, nullptr));
  auto session = manager_->catalogController()->credentialAccessSessionForCourseWithIdentifier(active);
  // A course without a session and a session without an identity both end in the same error below.
  auto identity = session ? session->mentorixActiveIdentity() : nullptr;
  if (!identity)
    return endOperationWithError(MXKErrorWithCodeAndUserInfo(MXKErrorCodeIdentityCertificateNotAvailable, nullptr));
  auto configuration = std::make_shared<LSKHostResourcesConfiguration>(
      *host->resourceURLs(), identity,
      session->studentCertificates().value_or(MXKCredentialAccessSession::Certificates{}));
  // An absent limit is passed on as 0, so a request that says 0 and one that gives no limit are
  // hosted alike.
  configuration->setMaximumAllowedDownloads(static_cast<std::uint64_t>(host->maximumAllowedDownloads().value_or(0)));
  configuration->setIPAddressProvider(manager_->IPAddressProvider());
  hostOperation_ = std::make_shared<LSKHostResourcesOperation>(configuration);
  // This operation owns the inner one, so the delegate link back is weak; a strong one would keep
  // both alive in a cycle.
  hostOperation_->setDelegate(weakAs<MXKHostResourcesOperation>());
  auto weak = weakAs<MXKHostResourcesOperation>();
  hostOperation_->addTargetSelectorForOperationEvents(
      nullptr,
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) self->hostOperationDidFinish(finished);
      },
      KXTOperationEventFinished);
  // Any reported change of the active course ends the hosting, including a switch to another
  // course, because the identity and certificates were collected for the old one. The new value
  // itself is not read.
  activeCourseObservation_ = manager_->addObserver(
      MXKActiveCourseIdentifierKey, PFKeyValueObservingOptionNew, [weak](const PFKeyValueChange&) {
        auto self = weak.lock();
        if (!self || !self->isExecuting()) return;
        if (self->hostOperation_) self->hostOperation_->cancel();
        self->endOperationWithError(MXKErrorWithCodeAndUserInfo(MXKErrorCodeCourseNotActive, nullptr));
      });
  // Queued last, so that the delegate, the finish handler and the course observer are in place
  // before the first event can arrive.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(hostOperation_);
}

void MXKHostResourcesOperation::hostOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // The inner operation may finish after a cancel or a course change has already ended this one;
  // its outcome is then dropped.
  if (!isExecuting()) return;
  if (auto error = operation->error()) return endOperationWithError(error);
  endOperationWithResultObject(nullptr);
}

void MXKHostResourcesOperation::hostResourcesOperationDidPublishResources(
    LSKHostResourcesOperation&, const std::vector<std::shared_ptr<LSKResource>>& resources) {
  // Resources without a URL are skipped, so the client may get fewer entries than it asked for, or
  // even an empty list, and cannot match them by position.
  PFValue::Array URLs;
  for (const auto& resource : resources)
    if (resource->URL()) URLs.push_back(PFValue(resource->URL()->absoluteString()));
  postNotificationWithName(MXKHostedResourcesAvailableNotificationName,
                           {{MXKHostedResourceURLStringsUserInfoKey, PFValue(std::move(URLs))}});
}

void MXKHostResourcesOperation::hostResourcesOperationDownloadDidStartFileURL(LSKHostResourcesOperation&,
                                                                              const std::string& connectionName,
                                                                              const PFURL& fileURL) {
  // The connection name and the file path appear in the finish notification too, which lets a
  // client pair the two.
  postNotificationWithName(MXKHostedResourcesDownloadStartedNotificationName,
                           {{MXKHostedResourcesConnectionNameUserInfoKey, PFValue(connectionName)},
                            {MXKHostedResourcesDownloadPathUserInfoKey, PFValue(fileURL.path())}});
}

void MXKHostResourcesOperation::hostResourcesOperationDownloadDidFinishFileURLError(LSKHostResourcesOperation&,
                                                                                    const std::string& connectionName,
                                                                                    const PFURL& fileURL,
                                                                                    const PFErrorRef& error) {
  PFValue::Dictionary userInfo{{MXKHostedResourcesConnectionNameUserInfoKey, PFValue(connectionName)},
                               {MXKHostedResourcesDownloadPathUserInfoKey, PFValue(fileURL.path())}};
  // The error key is set only for a failed download, so its absence tells the client that the
  // download succeeded.
  if (error) userInfo[MXKHostedResourcesDownloadErrorUserInfoKey] = PFErrorValue(error);
  postNotificationWithName(MXKHostedResourcesDownloadFinishedNotificationName, userInfo);
}

void MXKHostResourcesOperation::didCancel() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKHostResourcesOperation>()] {
    // The inner operation does not exist yet if the cancel comes before runWithRequest has built
    // it.
    if (self->hostOperation_) self->hostOperation_->cancel();
    if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}

void MXKHostResourcesOperation::operationWillFinish() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKHostResourcesOperation>()] {
    // The observation is dropped first, so that a course change cannot call back into an operation
    // that is winding down. The strong pointer held by the block keeps the operation alive until
    // both steps are done.
    self->activeCourseObservation_.reset();
    if (self->hostOperation_) self->hostOperation_->cancel();
  });
}

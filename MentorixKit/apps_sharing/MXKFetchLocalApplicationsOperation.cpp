/*
 * Looks up the installed apps that match a list of application infos by sending one request
 * through the request performer. The bundle identifiers are collected without repeats, the
 * request's operation runs on the background queue, and its finish event leads to the pairing of
 * each info with the app found for it. The result follows the order of the infos, and infos
 * without a match are left out. A cancel is only passed on to the inner operation, so this
 * operation ends through the same finish path as usual.
 */
#include "MentorixKit/apps_sharing/MXKFetchLocalApplicationsOperation.h"

#include <set>

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchApplicationsResultObject.h"

MXKFetchLocalApplicationsOperation::MXKFetchLocalApplicationsOperation(
    std::vector<MXKApplicationInfoRef> applicationInfos, std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer)
    : applicationInfos_(std::move(applicationInfos)), requestPerformer_(std::move(requestPerformer)) {}

void MXKFetchLocalApplicationsOperation::main() {
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKFetchLocalApplicationsOperation>()] { self->run(); });
}

void MXKFetchLocalApplicationsOperation::run() {
  // A cancel that came before this point found no inner operation to stop, so the operation has to
  // be ended here.
  if (isCanceled()) return endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  std::vector<std::string> bundleIdentifiers;
  std::set<std::string> seen;
  // Infos with identifiers a, b, a ask for a, b. Only the request is deduplicated; the pairing
  // later goes through the full list, so both infos for a can get an entry.
  for (const auto& info : applicationInfos_)
    if (seen.insert(info->bundleIdentifier()).second) bundleIdentifiers.push_back(info->bundleIdentifier());
  auto request = std::make_shared<LSKFetchApplicationsRequest>();
  request->setBundleIdentifiers(std::move(bundleIdentifiers));
  // Kept in a field so that didCancel can reach it.
  internalOperation_ = requestPerformer_->operationForRequest(request);
  std::weak_ptr<MXKFetchLocalApplicationsOperation> weak = sharedAs<MXKFetchLocalApplicationsOperation>();
  internalOperation_->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weak.lock()) self->internalOperationDidFinish(operation);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(internalOperation_);
}

void MXKFetchLocalApplicationsOperation::internalOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // This is also where a cancelled inner operation ends this one, with the error it reports.
  if (auto error = operation->error()) return endOperationWithError(error);
  auto result = std::dynamic_pointer_cast<LSKFetchApplicationsResultObject>(operation->resultObject());
  // Only an object of another class is an error here. A missing result object passes and leads to
  // an empty list of records.
  if (!result && operation->resultObject()) {
    // The student daemon is another process: its answer is checked, never trusted.
    const std::string actual = operation->resultObject()->className();
    mxk_lessonaryGeneral().error("expected %@, got %@", std::string("LSKFetchApplicationsResultObject"), actual);
    return endOperationWithError(MXKErrorWithCodeAndUserInfo(
        MXKErrorCodeUnexpectedClass,
        PFValue::Dictionary{{MXKExpectedClassErrorKey, "LSKFetchApplicationsResultObject"}, {MXKActualClassErrorKey, actual}}));
  }
  MXKLocalApplicationRecords::Entries entries;
  const auto platform = static_cast<std::uint64_t>(MXKCurrentPlatform());
  const PFLocale locale = PFLocale::current();
  if (result && result->applicationsByIdentifier()) {
    // Loops over the infos and not over the reply, so the entries keep the caller's order and apps
    // that were not asked for are ignored. For infos a, b, c and a reply with c and a, the entries
    // are a, c.
    for (const auto& info : applicationInfos_) {
      auto found = result->applicationsByIdentifier()->find(info->bundleIdentifier());
      // An identifier that is absent, or present with a null app, is skipped without an error.
      if (found == result->applicationsByIdentifier()->end() || !found->second) continue;
      auto application = MXKApplication::initWithLSKApplication(*found->second, platform, locale);
      application->populateSizedIcons();
      entries.emplace_back(info, std::move(application));
    }
  }
  endOperationWithResultObject(std::make_shared<MXKLocalApplicationRecords>(std::move(entries)));
}

// Does not end the operation itself. Either the inner operation finishes and
// internalOperationDidFinish ends it, or run sees the cancel before it creates one.
void MXKFetchLocalApplicationsOperation::didCancel() {
  PFRunLoop::main().performBlock([self = sharedAs<MXKFetchLocalApplicationsOperation>()] {
    if (self->internalOperation_) self->internalOperation_->cancel();
  });
}

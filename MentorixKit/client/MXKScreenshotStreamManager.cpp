#include "MentorixKit/client/MXKScreenshotStreamManager.h"

#include <algorithm>
#include <optional>

#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/graphics/MXKCGImageUtilities.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKProfileConnection.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/LSKDataAdditions.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKFetchCoursePermissionsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchCoursePermissionsResultObject.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotRequest.h"
#include "platform/lessonarykit/requests/LSKFetchScreenshotResultObject.h"
#include "platform/lessonarykit/configuration/LSKRestrictions.h"

namespace {
// The member's key paths whose changes decide whether the screen can be fetched.
constexpr const char* kWatchedMemberKeys[] = {"online", "loginState", "authorizing",
                                              "screenState", "lockState", "beingRemoved"};
}  // namespace

MXKScreenshotStreamManager::MXKScreenshotStreamManager(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy,
                                                       const std::shared_ptr<MXKClassMember>& classMember)
    : daemonProxy_(std::move(daemonProxy)), classMember_(classMember) {
  PF_ASSERT(daemonProxy_, "Invalid parameter not satisfying: %@", "daemonProxy");
  PF_ASSERT(classMember, "Invalid parameter not satisfying: %@", "classMember");
}

MXKScreenshotStreamManager::~MXKScreenshotStreamManager() {
  if (registeredForRestrictions_) LSKRestrictionsObserver::sharedObserver().removeDelegate(this);
  if (fetchOperation_) fetchOperation_->cancel();
  for (const auto& operation : permissionOperations_) operation->cancel();
}

void MXKScreenshotStreamManager::start() {
  PF_ASSERT_MAIN_THREAD();
  LSKRestrictionsObserver::sharedObserver().addDelegate(sharedAs<MXKScreenshotStreamManager>());
  registeredForRestrictions_ = true;
  evaluateRestrictions();
}

std::size_t MXKScreenshotStreamManager::streamCount() const { return liveStreams().size(); }

std::vector<std::shared_ptr<MXKScreenshotStream>> MXKScreenshotStreamManager::liveStreams() const {
  std::vector<std::shared_ptr<MXKScreenshotStream>> streams;
  for (const auto& weak : streams_)
    if (auto stream = weak.lock()) streams.push_back(std::move(stream));
  return streams;
}

// MARK: - Streams

std::shared_ptr<MXKScreenshotStream> MXKScreenshotStreamManager::screenshotStreamWithPreferredWidthPreferredHeightDelegate(
    std::uint64_t width, std::uint64_t height, const std::shared_ptr<MXKScreenshotStreamDelegate>& delegate) {
  PF_ASSERT_MAIN_THREAD();
  auto stream = std::make_shared<MXKScreenshotStream>(width, height, weakAs<MXKScreenshotStreamManager>(), delegate, status_);
  streams_.push_back(stream);
  recomputeMaximumSizes();
  if (streamCount() == 1) startWatching();
  if (lastScreenshot_ && lastScreenshot_->isSuitableForStream(*stream)) {
    if (auto streamDelegate = stream->delegate())
      streamDelegate->screenshotStreamDidGenerateScreenshotIsStale(*stream, lastScreenshot_->image(), true);
  }
  scheduleNextFetchIfNeeded();
  return stream;
}

void MXKScreenshotStreamManager::screenshotStreamDidInvalidate(const MXKScreenshotStream* stream) {
  // The stream is being destroyed: its weak entry has expired already.
  streams_.erase(std::remove_if(streams_.begin(), streams_.end(),
                                [stream](const std::weak_ptr<MXKScreenshotStream>& weak) {
                                  auto live = weak.lock();
                                  return !live || live.get() == stream;
                                }),
                 streams_.end());
  if (!streams_.empty()) {
    recomputeMaximumSizes();
    return;
  }
  if (fetchOperation_) fetchOperation_->cancel();
  fetchOperation_.reset();
  timer_.reset();
  lastScreenshot_.reset();
  stopWatching();
  setStatus(MXKScreenshotStreamStatusNormal);
  recomputeMaximumSizes();
}

void MXKScreenshotStreamManager::recomputeMaximumSizes() {
  maxWidth_ = 0;
  maxHeight_ = 0;
  for (const auto& stream : liveStreams()) {
    maxWidth_ = std::max(maxWidth_, stream->preferredWidth());
    maxHeight_ = std::max(maxHeight_, stream->preferredHeight());
  }
}

void MXKScreenshotStreamManager::startWatching() {
  auto member = classMember_.lock();
  if (!member) return;
  auto weakSelf = weakAs<MXKScreenshotStreamManager>();
  for (const char* key : kWatchedMemberKeys)
    watchTokens_.push_back(member->addObserver(key, 0, [weakSelf](const PFKeyValueChange&) {
      if (auto self = weakSelf.lock()) self->scheduleNextFetchIfNeeded();
    }));
  auto& center = PFNotificationCenter::defaultCenter();
  watchTokens_.push_back(center.addObserverForName(
      MXKStudentPermissionsDidChangeNotificationName, nullptr, nullptr, [weakSelf](const PFNotification& notification) {
        auto self = weakSelf.lock();
        auto member = self ? self->classMember_.lock() : nullptr;
        if (!member) return;
        auto it = notification.userInfo.find(MXKStudentPermissionsStudentDevicePairIdentifierUserInfoKey);
        if (it == notification.userInfo.end() || !it->second.stringValue()) return;
        auto pair = MXKStudentDevicePairIdentifier::initWithString(*it->second.stringValue());
        if (pair && pair->isEqual(*member->studentDevicePairIdentifier())) self->fetchStudentPermissions();
      }));
  watchTokens_.push_back(center.addObserverForName(MXKMentorixDaemonProxyDidResumeNotificationsNotification,
                                                   daemonProxy_, nullptr, [weakSelf](const PFNotification&) {
                                                     if (auto self = weakSelf.lock()) self->fetchStudentPermissions();
                                                   }));
}

void MXKScreenshotStreamManager::stopWatching() { watchTokens_.clear(); }

// MARK: - Scheduling and fetching

bool MXKScreenshotStreamManager::canFetch() const {
  auto member = classMember_.lock();
  if (!member) return false;
  return member->isOnline() && !member->isAuthorizing() && !member->isBeingRemoved() && member->loginState() == 0 &&
         status_ != MXKScreenshotStreamStatusDenied && member->screenState() == 1 && member->lockState() == 1;
}

void MXKScreenshotStreamManager::scheduleNextFetchIfNeeded() {
  PF_ASSERT_MAIN_THREAD();
  // Nobody watches: nothing to fetch for.
  if (streams_.empty()) return;
  if (!canFetch()) {
    lastScreenshot_.reset();
    timer_.reset();
    delegateNewScreenshot(nullptr, false, false);
    return;
  }
  if (timer_) return;
  if (!fetchOperation_) return enqueueFetchScreenshotOperation();
  // A fetch is outstanding: its end schedules the next one (below), so the
  // spacing runs from the end of a fetch, never from an earlier event.
  if (!fetchEnding_) return;
  auto weakSelf = weakAs<MXKScreenshotStreamManager>();
  timer_ = PFRunLoop::main().scheduleTimer(pollInterval_, [weakSelf] {
    if (auto self = weakSelf.lock()) self->enqueueFetchScreenshotOperation();
  });
}

void MXKScreenshotStreamManager::enqueueFetchScreenshotOperation() {
  timer_.reset();
  if (fetchOperation_) return;
  auto member = classMember_.lock();
  if (!member) return;
  auto request = std::make_shared<LSKFetchScreenshotRequest>();
  request->setMaxWidth(static_cast<double>(maxWidth_));
  request->setMaxHeight(static_cast<double>(maxHeight_));
  request->setHandlesNotifications(true);
  auto operation = operationToPerformRequestOnClassMember(request, *member);
  operation->setNotificationDelegate(weakAs<MXKScreenshotStreamManager>());
  auto weakSelf = weakAs<MXKScreenshotStreamManager>();
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weakSelf.lock()) self->fetchScreenshotOperationDidFinish(finished);
      },
      KXTOperationEventFinished);
  fetchOperation_ = operation;
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

std::shared_ptr<KXTRemoteTaskOperation> MXKScreenshotStreamManager::operationToPerformRequestOnClassMember(
    const std::shared_ptr<KXTTaskRequest>& request, const MXKClassMember& member) {
  auto pairRequest = std::make_shared<MXKStudentDevicePairRequest>();
  pairRequest->setStudentDevicePairIdentifier(member.studentDevicePairIdentifier());
  pairRequest->setRemoteRequest(request);
  return daemonProxy_->operationForRequest(pairRequest);
}

void MXKScreenshotStreamManager::fetchScreenshotOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // A cancelled or superseded fetch says nothing.
  if (operation->isCancelled() || operation != fetchOperation_) return;
  auto remote = std::dynamic_pointer_cast<KXTRemoteTaskOperation>(operation);
  auto request = remote ? std::dynamic_pointer_cast<LSKFetchScreenshotRequest>(mxk_remoteRequest(*remote)) : nullptr;
  PF_ASSERT(request, "expected %@, got %@", "LSKFetchScreenshotRequest",
            remote && remote->request() ? remote->request()->className() : std::string("nothing"));
  const PFErrorRef error = operation->error();
  auto result = operation->resultObject();
  auto screenshotResult = std::dynamic_pointer_cast<LSKFetchScreenshotResultObject>(result);
  PF_ASSERT(error || !result || screenshotResult, "expected %@, got %@", "LSKFetchScreenshotResultObject",
            result->className());

  std::optional<PFData> data;
  if (screenshotResult && screenshotResult->screenshotData() && !screenshotResult->screenshotData()->empty())
    data = screenshotResult->screenshotData();
  if (data && (lsk_isPNGData(*data) || lsk_isJPEGData(*data))) {
    // Decoded no larger than the largest stream shows it; the fetch stays
    // outstanding meanwhile, so the next one waits for it.
    const std::size_t side = static_cast<std::size_t>(std::max(request->maxWidth(), request->maxHeight()));
    auto weakSelf = weakAs<MXKScreenshotStreamManager>();
    KXTOperationQueue::lsk_backgroundQueue()->addOperationWithBlock([weakSelf, operation, request, error,
                                                                     data = std::move(data), side] {
      PFImageRef bitmap = MXKCGImageUtilities::createCGImageWithDataFittingSide(data, side);
      PFRunLoop::main().performBlock([weakSelf, operation, request, error, bitmap = std::move(bitmap)] {
        auto self = weakSelf.lock();
        if (!self || operation->isCancelled() || operation != self->fetchOperation_) return;
        self->fetchDidEndWithImage(request, error, bitmap ? MXKImages::imageWithCGImage(bitmap) : nullptr);
      });
    });
    return;
  }
  fetchDidEndWithImage(request, error, data ? MXKImages::imageWithData(*data) : nullptr);
}

void MXKScreenshotStreamManager::fetchDidEndWithImage(const std::shared_ptr<LSKFetchScreenshotRequest>& request,
                                                      const PFErrorRef& error,
                                                      const std::shared_ptr<MXKImage>& image) {
  if (image) {
    delegateNewScreenshot(std::make_shared<MXKAnnotatedScreenshot>(image, static_cast<std::uint64_t>(request->maxWidth()),
                                                                   static_cast<std::uint64_t>(request->maxHeight())),
                          true, false);
  } else {
    delegateNewScreenshot(nullptr, error != nullptr || (maxWidth_ != 0 && maxHeight_ != 0), false);
  }
  const bool denied = error && error->domain() == LSKErrorDomain &&
                      (error->code() == LSKErrorScreenObservationDeclined ||
                       error->code() == LSKErrorScreenObservationNeedsConsent || error->code() == LSKErrorPermissionDenied);
  setStatus(denied ? MXKScreenshotStreamStatusDenied : MXKScreenshotStreamStatusNormal);
  timer_.reset();
  fetchEnding_ = true;
  scheduleNextFetchIfNeeded();
  fetchEnding_ = false;
  fetchOperation_.reset();
}

void MXKScreenshotStreamManager::delegateNewScreenshot(const std::shared_ptr<MXKAnnotatedScreenshot>& screenshot,
                                                       bool updateCache, bool isStale) {
  if (updateCache) lastScreenshot_ = screenshot;
  for (const auto& stream : liveStreams()) {
    if (screenshot && !screenshot->isSuitableForStream(*stream)) continue;
    if (auto delegate = stream->delegate())
      delegate->screenshotStreamDidGenerateScreenshotIsStale(*stream, screenshot ? screenshot->image() : nullptr, isStale);
  }
}

// MARK: - Status, prompts, permissions

void MXKScreenshotStreamManager::setStatus(std::uint64_t status) {
  // The teacher's restriction overrides whatever the device says.
  if (!mentorixScreenObservationAllowed_ && status != MXKScreenshotStreamStatusDenied) return;
  status_ = status;
  for (const auto& stream : liveStreams())
    if (stream->status() != status) stream->setStatus(status);
}

void MXKScreenshotStreamManager::screenshotStreamDidRequestPromptIfNeeded(MXKScreenshotStream&) { retryAfterDenial(); }

void MXKScreenshotStreamManager::retryAfterDenial() {
  if (status_ != MXKScreenshotStreamStatusDenied) return;
  setStatus(MXKScreenshotStreamStatusNormal);
  scheduleNextFetchIfNeeded();
}

void MXKScreenshotStreamManager::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>&, const std::string& name, const PFValue::Dictionary&) {
  if (name == LSKOperationDidBeginPromptingForRequestPermissionNotificationName) {
    setStatus(MXKScreenshotStreamStatusPrompting);
  } else if (name == LSKOperationDidEndPromptingForRequestPermissionNotificationName) {
    setStatus(MXKScreenshotStreamStatusNormal);
  }
}

void MXKScreenshotStreamManager::restrictionsDidChange(LSKRestrictionsObserver&) {
  if (!PFIsMainThread()) {
    auto weakSelf = weakAs<MXKScreenshotStreamManager>();
    PFRunLoop::main().performBlock([weakSelf] {
      if (auto self = weakSelf.lock()) self->evaluateRestrictions();
    });
    return;
  }
  evaluateRestrictions();
}

void MXKScreenshotStreamManager::evaluateRestrictions() {
  mentorixScreenObservationAllowed_ = MXKProfileConnection::sharedConnection()->isScreenObservationAllowed();
  if (mentorixScreenObservationAllowed_) {
    setStatus(MXKScreenshotStreamStatusNormal);
    scheduleNextFetchIfNeeded();
  } else {
    setStatus(MXKScreenshotStreamStatusDenied);
    delegateNewScreenshot(nullptr, true, false);
  }
}

void MXKScreenshotStreamManager::fetchStudentPermissions() {
  auto member = classMember_.lock();
  if (!member || streams_.empty()) return;
  auto operation = operationToPerformRequestOnClassMember(std::make_shared<LSKFetchCoursePermissionsRequest>(), *member);
  auto weakSelf = weakAs<MXKScreenshotStreamManager>();
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weakSelf.lock()) self->fetchStudentPermissionsDidFinish(finished);
      },
      KXTOperationEventFinished);
  permissionOperations_.push_back(operation);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void MXKScreenshotStreamManager::fetchStudentPermissionsDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  std::erase(permissionOperations_, operation);
  if (operation->isCancelled()) return;
  auto result = std::dynamic_pointer_cast<LSKFetchCoursePermissionsResultObject>(operation->resultObject());
  const bool allowed = result && result->permissionForFeature(LSKRestrictions::lessonaryScreenObservationAllowed);
  const bool regained = allowed && !studentScreenObservationAllowed_;
  studentScreenObservationAllowed_ = allowed;
  if (regained) retryAfterDenial();
}

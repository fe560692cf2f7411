/*
 * Sends the links and files of one share to the student devices its target stands for.
 * runWithRequest resolves the target to pairs of student and device, opens the links one batch
 * after another, and then runFileStep hosts the files; once they are published, a download batch
 * tells the devices to fetch them. A pair that fails goes into failedPairs_, which keeps it out of
 * the batches built later and cancels its work in those already built. The share ends when the
 * downloads finish, on an error, on cancelling or when the active class changes, and
 * operationWillFinish cleans up after each of these.
 */
#include "MentorixKit/apps_sharing/MXKShareOperation.h"

#include <algorithm>
#include <cmath>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "MentorixKit/classsession/MXKBatchRemoteDevicePairTaskOperation.h"
#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/protocol/MXKBatchRemoteTaskOperationAdditions.h"
#include "MentorixKit/protocol/MXKCredentialAccessSession.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/requests/LSKDownloadResourcesRequest.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/resources/LSKHostResourcesConfiguration.h"
#include "platform/lessonarykit/resources/LSKHostResourcesOperation.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"
#include "platform/lessonarykit/resources/LSKResource.h"
#include "platform/lessonarykit/requests/LSKShareRequest.h"

namespace {
PFErrorRef shareInvalidParameter(const char* name) {
  return LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter, {{kLSKInvalidParameterErrorKey, PFValue(name)}});
}
// The error names the identifier that was not found or, when the request has none, the fallback
// text.
PFErrorRef shareMissingItem(const std::optional<std::string>& name, const char* fallback) {
  return LSKErrorWithCodeAndUserInfo(LSKErrorMissingItem, {{kLSKItemNameErrorKey, PFValue(name.value_or(fallback))}});
}
// Two running operations a and b give "In progress tasks (2): a, b".
std::string shareProgressDescription(const KXTBatchRemoteTaskOperation& batch) {
  auto running = mxk_inProgressRemoteOperations(batch);
  std::string names;
  for (const auto& operation : running) {
    if (!names.empty()) names += ", ";
    names += operation->description();
  }
  return "In progress tasks (" + std::to_string(running.size()) + "): " + names;
}
}  // namespace

MXKShareOperation::MXKShareOperation(std::shared_ptr<KXTTaskRequest> request)
    : MXKMentorixTaskOperation(std::move(request)) {}

MXKShareOperation::~MXKShareOperation() = default;

const std::shared_ptr<KXTOperationQueue>& MXKShareOperation::resourceHostingQueue() {
  // The queue is shared by all share operations. It is allocated and not deleted, so it is not
  // torn down with the other statics while the process exits.
  static const auto* queue = [] {
    auto* made = new std::shared_ptr<KXTOperationQueue>(std::make_shared<KXTSerialOperationQueue>());
    // The platform default, not one at a time: a server holds its place
    // for as long as it hosts.
    (*made)->setMaxConcurrentOperationCount(-1);
    return made;
  }();
  return *queue;
}

// runWithRequest dereferences the course identifier and the URL list directly, so a request has to
// pass these checks first. The first failing check decides which parameter the error names.
bool MXKShareOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  if (!KXTTaskOperation::validateRequest(request, error)) return false;
  auto share = std::dynamic_pointer_cast<LSKShareRequest>(request);
  if (!share) return PFSetError(error, shareInvalidParameter("request"));
  if (!share->courseIdentifier()) return PFSetError(error, shareInvalidParameter("request.courseIdentifier"));
  if (!share->targetType()) return PFSetError(error, shareInvalidParameter("request.targetType"));
  if (!share->targetIdentifier()) return PFSetError(error, shareInvalidParameter("request.targetIdentifier"));
  if (!share->urls() || share->urls()->empty()) return PFSetError(error, shareInvalidParameter("request.urls"));
  return true;
}

MXKLessonaryManager& MXKShareOperation::manager() {
  // Looked up on first use and then kept, so the whole run works with the same manager.
  if (!manager_) manager_ = mxk_daemonLessonaryManager();
  return *manager_;
}

// Observers are held weakly and expired entries are swept on each add. A null observer only
// sweeps. One added twice is called twice.
void MXKShareOperation::addClassMemberObserver(const std::shared_ptr<MXKShareOperationClassMemberObserving>& observer) {
  std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
  if (observer) observers_.push_back(observer);
}

// Takes out all entries of the observer, along with those that have expired.
void MXKShareOperation::removeClassMemberObserver(const MXKShareOperationClassMemberObserving* observer) {
  std::erase_if(observers_, [observer](const auto& weak) {
    auto held = weak.lock();
    return !held || held.get() == observer;
  });
}

// Returns a copy with the link batches in the order of the links and the download batch, once
// there is one, last.
std::vector<std::shared_ptr<MXKBatchRemoteDevicePairTaskOperation>> MXKShareOperation::allBatchOperations() const {
  auto all = openBatchOperations_;
  if (downloadBatchOperation_) all.push_back(downloadBatchOperation_);
  return all;
}

// --- Run --------------------------------------------------------------------

void MXKShareOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  if (!isExecuting()) return;
  if (isCanceled()) return endOperationAndNotifyWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  shareRequest_ = std::dynamic_pointer_cast<LSKShareRequest>(request);
  queue_ = std::make_shared<KXTOperationQueue>();
  auto& hub = manager();
  // Only an MXKShareRequest makes this the manager's current share and brings an observing UUID; a
  // plain share request runs without either.
  if (auto tracked = std::dynamic_pointer_cast<MXKShareRequest>(request)) {
    hub.setCurrentShareOperation(sharedAs<MXKShareOperation>());
    observingUUID_ = tracked->observingUUID();
  }
  const auto& courseIdentifier = shareRequest_->courseIdentifier();
  if (!hub.catalogController()->courseWithIdentifier(*courseIdentifier)) {
    return endOperationAndNotifyWithError(LSKErrorWithCodeAndUserInfo(
        LSKErrorMissingItem, {{kLSKItemNameErrorKey, PFValue(courseIdentifier->stringValue())}}));
  }
  postNotificationWithName(MXKShareOperationDidStartNotification);
  const auto& urls = *shareRequest_->urls();
  // Has to be set before the pairs are resolved, because filterRemotePairIdentifiers reads it.
  hasFileURL_ = std::any_of(urls.begin(), urls.end(), [](const PFURL& URL) { return URL.isFileURL(); });

  PFErrorRef error;
  auto pairs = pairIdentifiersWithError(*shareRequest_, &error);
  // No value means the target was refused and error says why. An empty list is not an error here:
  // with files only, runFileStep then ends the share with success because there is nobody to send
  // to.
  if (!pairs) return endOperationAndNotifyWithError(error);
  pairs_ = std::move(*pairs);
  failedPairs_.clear();

  std::vector<PFURL> links;
  std::vector<PFURL> fileURLs;
  for (const auto& URL : urls) (URL.isFileURL() ? fileURLs : links).push_back(URL);
  // The totals depend on the number of pairs, so they can be set only after the target is
  // resolved.
  updateTotalUnitCount(static_cast<std::int64_t>(links.size()), static_cast<std::int64_t>(fileURLs.size()),
                       static_cast<std::int64_t>(pairs_.size()));

  // The class's end ends the share, and with it the hosting of its files.
  auto weak = weakAs<MXKShareOperation>();
  // A change to any other value ends the share, including none. The handler is weak because the
  // manager outlives a single share.
  activeCourseObservation_ = hub.addObserver(MXKActiveCourseIdentifierKey, PFKeyValueObservingOptionNew,
                                             [weak](const PFKeyValueChange&) {
                                               auto self = weak.lock();
                                               if (!self || !self->isExecuting()) return;
                                               self->endOperationAndNotifyWithError(
                                                   MXKErrorWithCodeAndUserInfo(MXKErrorCodeCourseNotActive, nullptr));
                                             });

  // Each link gets its own batch, which waits for the one before: of links A, B and C, B depends
  // on A and C on B, so they open in the request's order. All batches are built now, before any
  // pair can fail; a later failure is handled by cancelling the pair's operations in them.
  for (const auto& link : links) {
    auto open = std::make_shared<LSKOpenURLRequest>();
    open->setURL(link);
    open->setHandlesNotifications(true);
    open->setURLDisplayName(shareRequest_->shareDescription());
    auto batch = operationToPerformRequest(open);
    if (!openBatchOperations_.empty()) batch->addDependency(openBatchOperations_.back());
    batch->addTargetSelectorForOperationEvents(
        nullptr,
        [weak](const std::shared_ptr<KXTOperation>& progressed) {
          auto self = weak.lock();
          if (!self || !self->isExecuting()) return;
          mxk_lessonaryOperation().info("%{public}@: Open batch operation %{public}@ did progress. %{public}@",
                                        self->description(), progressed->description(),
                                        shareProgressDescription(static_cast<KXTBatchRemoteTaskOperation&>(*progressed)));
          // Runs on the finish event as well, so the units of the last operation are counted.
          self->updateUrlCompletedUnitCount();
        },
        KXTOperationEventProgressed | KXTOperationEventFinished);
    openBatchOperations_.push_back(batch);
  }
  if (openBatchOperations_.empty()) return runFileStep(fileURLs);
  // The file step follows the last link batch, whatever the links' outcome.
  auto remaining = std::make_shared<std::size_t>(openBatchOperations_.size());
  for (const auto& batch : openBatchOperations_) {
    batch->addTargetSelectorForOperationEvents(
        nullptr,
        [weak, fileURLs, remaining](const std::shared_ptr<KXTOperation>&) {
          // The counter is shared by the handlers of all link batches. With three batches it goes
          // from 3 to 0, and only the third finish moves on to the files.
          if (--*remaining > 0) return;
          if (auto self = weak.lock()) self->runFileStep(fileURLs);
        },
        KXTOperationEventFinished);
  }
  // Batches are queued only after each has its dependency and its finish handler; one that
  // finished earlier would be missed by the counter and the file step would not start.
  for (const auto& batch : openBatchOperations_) queue_->addOperation(batch);
}

void MXKShareOperation::runFileStep(const std::vector<PFURL>& fileURLs) {
  // A cancel or a change of class may have ended the share while the last link batch was
  // finishing.
  if (!isExecuting()) return;
  if (auto everyPairFailed = errorWhenEveryPairFailed()) return endOperationAndNotifyWithError(everyPairFailed);
  // No pair left to send files to: there is nothing to host.
  if (fileURLs.empty() || pairs_.size() == failedPairs_.size()) return endOperationAndNotifyWithError(nullptr);
  // Done only when files are about to be hosted, so a share of links alone leaves the extensions
  // untouched.
  consumeSandboxExtensions(shareRequest_->sandboxExtensions());
  hostFileURLs(fileURLs);
}

// A partial failure is reported only when no pair is left. With three pairs and two failures this
// returns null and the share goes on with the third; with three failures the error carries the
// pairs' errors keyed by their string values. No pairs at all does not count as failure.
PFErrorRef MXKShareOperation::errorWhenEveryPairFailed() const {
  if (pairs_.empty() || failedPairs_.size() < pairs_.size()) return nullptr;
  PFValue::Dictionary errors;
  for (const auto& [pair, error] : pairErrors_) errors[pair] = PFErrorValue(error);
  return LSKErrorWithCodeAndUserInfo(LSKErrorPartialFailure, {{LSKPartialErrorsByItemIdentifierKey, PFValue(errors)}});
}

// --- Target resolution -----------------------------------------------------

std::optional<std::vector<MXKStudentDevicePairIdentifierRef>> MXKShareOperation::pairIdentifiersWithError(
    const LSKShareRequest& request, PFErrorRef* error) {
  auto& hub = manager();
  const auto& catalog = *hub.catalogController();
  const std::string type = request.targetType().value_or("");
  const auto& target = request.targetIdentifier();
  const auto& course = request.courseIdentifier();
  // Here the target is itself a class identifier. Text that does not parse is an invalid
  // parameter, while a well-formed identifier the catalog does not know is a missing item.
  if (type == "course") {
    auto identifier = target ? FWFControlGroupIdentifier::initWithString(*target) : nullptr;
    if (!identifier) return PFSetError(error, shareInvalidParameter("request.targetIdentifier")), std::nullopt;
    if (!catalog.courseWithIdentifier(*identifier))
      return PFSetError(error, shareMissingItem(target, "request.targetIdentifier")), std::nullopt;
    return hub.studentDevicePairsForCourseWithIdentifier(*identifier);
  }
  // Run only by the branches that need it. It starts from the pairs of the share's own class, so a
  // group or student target cannot reach devices outside that class.
  auto coursePairs = [&] {
    return course ? filterRemotePairIdentifiers(hub.studentDevicePairsForCourseWithIdentifier(*course))
                  : std::vector<MXKStudentDevicePairIdentifierRef>{};
  };
  if (type == "group") {
    auto group = target ? catalog.groupWithIdentifier(*target) : nullptr;
    // A group of another class is reported exactly like one that does not exist.
    if (!group || !PFObjectsEqual(group->courseIdentifier(), course))
      return PFSetError(error, shareMissingItem(target, "request.targetIdentifier")), std::nullopt;
    const auto members = group->studentIdentifiers();
    std::vector<MXKStudentDevicePairIdentifierRef> pairs;
    // Going through the pairs and not the members means that a student with two devices gives two
    // pairs and a member without a device gives none.
    for (auto& pair : coursePairs())
      if (std::find(members.begin(), members.end(), pair->studentIdentifier()) != members.end()) pairs.push_back(pair);
    return pairs;
  }
  if (type == "student") {
    auto found = course ? catalog.courseWithIdentifier(*course) : nullptr;
    const auto students = found ? found->studentIdentifiers().value_or(std::vector<std::string>{})
                                : std::vector<std::string>{};
    // The student has to be on the class's list. One who is listed but has no usable device passes
    // this check and gives an empty list, not an error.
    if (!target || std::find(students.begin(), students.end(), *target) == students.end())
      return PFSetError(error, shareMissingItem(target, "studentIdentifier")), std::nullopt;
    std::vector<MXKStudentDevicePairIdentifierRef> pairs;
    for (auto& pair : coursePairs())
      if (pair->studentIdentifier() == *target) pairs.push_back(pair);
    return pairs;
  }
  if (type == "students") {
    // The target holds an encoded list of pairs; a missing target is decoded as an empty string.
    auto listed = MXKStudentDevicePairIdentifier::studentDevicePairIdentifiersFromBase64String(target.value_or(""));
    if (listed.empty()) return PFSetError(error, shareInvalidParameter("base64String")), std::nullopt;
    // Only pairs of the share's own class, as the class session knows them.
    const auto known = course ? hub.studentDevicePairsForCourseWithIdentifier(*course)
                              : std::vector<MXKStudentDevicePairIdentifierRef>{};
    std::vector<MXKStudentDevicePairIdentifierRef> inCourse;
    // The request's order is kept, and listed pairs that the class session does not know are
    // dropped without an error.
    for (const auto& pair : listed)
      if (std::any_of(known.begin(), known.end(), [&](const auto& other) { return other->isEqual(*pair); }))
        inCourse.push_back(pair);
    auto pairs = filterRemotePairIdentifiers(inCourse);
    // Unlike a group or a single student, an explicit list of which no pair can be reached is an
    // error, so the sender learns that nothing was sent.
    if (pairs.empty())
      return PFSetError(error, MXKErrorWithCodeAndUserInfo(MXKErrorCodeRequiresProximity, nullptr)), std::nullopt;
    return pairs;
  }
  return PFSetError(error, shareInvalidParameter("request.targetType")), std::nullopt;
}

std::vector<MXKStudentDevicePairIdentifierRef> MXKShareOperation::filterRemotePairIdentifiers(
    const std::vector<MXKStudentDevicePairIdentifierRef>& pairs) {
  // Drops pairs whose device the manager does not know. If the share has a file, relay devices go
  // too, and that holds for the whole share: with one link and one file, a pair dropped here does
  // not get the link either.
  std::vector<MXKStudentDevicePairIdentifierRef> kept;
  for (const auto& pair : pairs) {
    auto device = manager().deviceWithIdentifier(pair->deviceIdentifier());
    if (!device) continue;
    if (hasFileURL_ && device->transportType() == MXKDeviceTransportTypeRelay) continue;
    kept.push_back(pair);
  }
  return kept;
}

// Makes one remote operation per remaining pair, all carrying the same request object. Pairs that
// have already failed are left out, so a device that could not open a link is not asked to
// download.
std::shared_ptr<MXKBatchRemoteDevicePairTaskOperation> MXKShareOperation::operationToPerformRequest(
    const std::shared_ptr<KXTTaskRequest>& request) {
  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
  std::vector<MXKStudentDevicePairIdentifierRef> pairs;
  auto weak = weakAs<MXKShareOperation>();
  for (const auto& pair : pairs_) {
    if (failedPairs_.contains(pair->stringValue())) continue;
    auto operation = manager().taskOperationToPerformRequestOnStudentDevicePair(request, pair);
    // Through the delegate, notifications from the device come back to
    // taskOperationDidPostNotificationWithNameUserInfo, which passes them to the observers.
    operation->setNotificationDelegate(weakAs<MXKShareOperation>());
    operation->addTargetSelectorForOperationEvents(
        nullptr,
        [weak](const std::shared_ptr<KXTOperation>& finished) {
          if (auto self = weak.lock()) self->singleRemoteOperationDidFinish(finished);
        },
        KXTOperationEventFinished);
    // The two lists must stay in step, as the batch is given an operation and its pair at the same
    // position.
    operations.push_back(std::move(operation));
    pairs.push_back(pair);
  }
  return std::make_shared<MXKBatchRemoteDevicePairTaskOperation>(std::move(operations), pairs);
}

// --- Access tokens -----------------------------------------------------------

void MXKShareOperation::consumeSandboxExtensions(const std::optional<PFValue::Dictionary>& extensions) {
  // A malformed token is logged and skipped without stopping the share. Handles are numbered by
  // accepted tokens: if the second of three is malformed, the first and third get 1 and 2.
  std::vector<std::int64_t> handles;
  if (extensions) {
    for (const auto& [key, value] : *extensions) {
      (void)key;
      const auto* bytes = value.dataValue();
      // A token is a zero-terminated string; this computer grants nothing
      // for it, so consuming it only checks its form.
      if (!bytes || bytes->empty() || bytes->back() != 0) {
        mxk_lessonaryOperation().error("%{public}@: sandbox_extension_consume failed: %{public}@", description(),
                                       std::to_string(EINVAL));
        continue;
      }
      handles.push_back(static_cast<std::int64_t>(handles.size()) + 1);
    }
  }
  sandboxExtensionHandles_ = std::move(handles);
}

void MXKShareOperation::releaseSandboxExtensions() { sandboxExtensionHandles_.clear(); }

// --- Hosting and downloads -------------------------------------------------

void MXKShareOperation::hostFileURLs(const std::vector<PFURL>& fileURLs) {
  auto& hub = manager();
  // The class is read again here because opening the links takes time. The identity and the
  // certificates below come from this active class.
  const auto& active = hub.activeCourseIdentifier();
  if (!active) return endOperationAndNotifyWithError(MXKErrorWithCodeAndUserInfo(MXKErrorCodeCourseNotActive, nullptr));
  auto session = hub.catalogController()->credentialAccessSessionForCourseWithIdentifier(active);
  auto identity = session ? session->mentorixActiveIdentity() : nullptr;
  if (!identity)
    return endOperationAndNotifyWithError(
        MXKErrorWithCodeAndUserInfo(MXKErrorCodeIdentityCertificateNotAvailable, nullptr));
  // Only the certificates of the students the files are shared with: a
  // device of another student of the class cannot fetch them.
  std::vector<std::shared_ptr<LSKCertificate>> trusted;
  // Two sets avoid repeats: one asks for each student's certificates once, the other keeps a
  // certificate that turns up twice from being added again.
  std::set<std::string> fingerprints;
  std::set<std::string> students;
  for (const auto& pair : pairs_) {
    // The order of the two tests matters. A failed pair is skipped before its student is marked as
    // seen, so if a student's first device failed and the second did not, the second still brings
    // in the certificates.
    if (failedPairs_.contains(pair->stringValue()) || !students.insert(pair->studentIdentifier()).second) continue;
    for (const auto& certificate : session->certificatesForStudentWithIdentifier(pair->studentIdentifier()))
      if (certificate && fingerprints.insert(certificate->fingerprint()).second) trusted.push_back(certificate);
  }
  auto configuration = std::make_shared<LSKHostResourcesConfiguration>(fileURLs, identity, std::move(trusted));
  configuration->setIPAddressProvider(hub.IPAddressProvider());
  // Kept as a member so that cancelOnMainThread and operationWillFinish can stop the hosting.
  hostOperation_ = std::make_shared<LSKHostResourcesOperation>(configuration);
  hostOperation_->setDelegate(weakAs<MXKShareOperation>());
  auto weak = weakAs<MXKShareOperation>();
  hostOperation_->addTargetSelectorForOperationEvents(
      nullptr,
      [weak](const std::shared_ptr<KXTOperation>& failed) {
        if (auto self = weak.lock()) self->hostOperationDidFail(failed);
      },
      KXTOperationEventFailed);
  // Queued last, after the delegate and the failure handler are set, so that neither a publication
  // nor a failure is missed.
  resourceHostingQueue()->addOperation(hostOperation_);
}

void MXKShareOperation::hostOperationDidFail(const std::shared_ptr<KXTOperation>& operation) {
  // Once the share has ended, an error of the hosting no longer matters; operationWillFinish
  // cancels the hosting itself.
  if (isExecuting()) endOperationAndNotifyWithError(operation->error());
}

// The first publication starts the downloads. Later ones are only compared with it, because the
// devices have already been told where to fetch from.
void MXKShareOperation::hostResourcesOperationDidPublishResources(
    LSKHostResourcesOperation&, const std::vector<std::shared_ptr<LSKResource>>& resources) {
  if (!isExecuting()) return;
  std::string lines;
  for (const auto& resource : resources) lines += (lines.empty() ? "" : "\n") + resource->description();
  mxk_lessonaryOperation().info("%{public}@: Resources hosted at:\n%{public}@", description(), lines);
  if (!downloadBatchOperation_) {
    publishedResources_ = resources;
    return enqueueDownloadBatchOperationWithHostedResources(resources);
  }
  // Compares in both directions without regard to order: r1, r2 equals r2, r1, whereas r1 against
  // r1, r3 passes the first loop and fails in the second.
  auto sameSet = [](const std::vector<std::shared_ptr<LSKResource>>& a, const std::vector<std::shared_ptr<LSKResource>>& b) {
    auto contains = [](const auto& list, const LSKResource& item) {
      return std::any_of(list.begin(), list.end(), [&](const auto& other) { return other && other->isEqual(item); });
    };
    for (const auto& item : a)
      if (!contains(b, *item)) return false;
    for (const auto& item : b)
      if (!contains(a, *item)) return false;
    return true;
  };
  if (publishedResources_ && sameSet(*publishedResources_, resources)) return;
  // The download requests already name the earlier resources, so a different set cannot be carried
  // on with.
  mxk_lessonaryOperation().error("%{public}@: Canceling because resources were re-published", description());
  cancel();
}

void MXKShareOperation::hostResourcesOperationDownloadDidStartFileURL(LSKHostResourcesOperation&,
                                                                      const std::string& connectionName,
                                                                      const PFURL& fileURL) {
  mxk_lessonaryOperation().info("%{public}@: %{public}@ started download - %{public}@", description(), connectionName,
                                fileURL.path());
}

// A failed transfer is only logged here. Whether a pair failed is decided by its remote operation
// in singleRemoteOperationDidFinish.
void MXKShareOperation::hostResourcesOperationDownloadDidFinishFileURLError(LSKHostResourcesOperation&,
                                                                            const std::string& connectionName,
                                                                            const PFURL& fileURL,
                                                                            const PFErrorRef& error) {
  if (error) {
    mxk_lessonaryOperation().info("%{public}@: %{public}@ failed to download - %{public}@: %{public}@", description(),
                                  connectionName, fileURL.path(), PFVerboseDescription(error));
  } else {
    mxk_lessonaryOperation().info("%{public}@: %{public}@ finished download - %{public}@", description(),
                                  connectionName, fileURL.path());
  }
}

void MXKShareOperation::enqueueDownloadBatchOperationWithHostedResources(
    const std::vector<std::shared_ptr<LSKResource>>& resources) {
  mxk_lessonaryOperation().info("%{public}@: Enqueuing download batch operation", description());
  auto download = std::make_shared<LSKDownloadResourcesRequest>();
  download->setCourseIdentifier(shareRequest_->courseIdentifier());
  download->setResources(resources);
  download->setResourcesDescription(shareRequest_->shareDescription());
  download->setPreviewImageData(shareRequest_->previewImageData());
  download->setOpenAfterDownloadCompletes(true);
  download->setSourceBundleIdentifier(shareRequest_->sourceBundleIdentifier());
  download->setHandlesNotifications(true);
  // Setting this member also switches hostResourcesOperationDidPublishResources from starting
  // downloads to comparing publications.
  downloadBatchOperation_ = operationToPerformRequest(download);
  auto weak = weakAs<MXKShareOperation>();
  // Progress is watched on two levels: each remote operation shows when its own device nears the
  // end, while the batch below drives the log and the overall count.
  for (const auto& remote : downloadBatchOperation_->remoteTaskOperations()) {
    remote->addTargetSelectorForOperationEvents(
        nullptr,
        [weak](const std::shared_ptr<KXTOperation>& progressed) {
          if (auto self = weak.lock()) self->downloadOperationDidProgress(progressed);
        },
        KXTOperationEventProgressed);
  }
  downloadBatchOperation_->addTargetSelectorForOperationEvents(
      nullptr,
      [weak](const std::shared_ptr<KXTOperation>& progressed) {
        auto self = weak.lock();
        if (!self || !self->isExecuting()) return;
        mxk_lessonaryOperation().info("%{public}@: Download batch operation did progress. %{public}@",
                                      self->description(),
                                      shareProgressDescription(static_cast<KXTBatchRemoteTaskOperation&>(*progressed)));
        self->scheduleFileCompletedUnitCountUpdate();
      },
      KXTOperationEventProgressed);
  downloadBatchOperation_->addTargetSelectorForOperationEvents(
      nullptr,
      [weak](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weak.lock()) self->downloadBatchOperationDidFinish(finished);
      },
      KXTOperationEventFinished);
  // Added after all handlers are in place; the finish handler is what ends a share with files.
  queue_->addOperation(downloadBatchOperation_);
}

// Returns null for an operation that is in none of this share's batches, and callers then ignore
// the event.
MXKStudentDevicePairIdentifierRef MXKShareOperation::pairIdentifierForRemoteTaskOperation(
    const KXTRemoteTaskOperation& operation) const {
  for (const auto& batch : allBatchOperations())
    if (auto pair = batch->studentDevicePairIdentifierForRemoteTaskOperation(operation)) return pair;
  return nullptr;
}

void MXKShareOperation::singleRemoteOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  if (!isExecuting()) return;
  auto remote = std::static_pointer_cast<KXTRemoteTaskOperation>(operation);
  auto pair = pairIdentifierForRemoteTaskOperation(*remote);
  if (!pair) return;
  if (auto error = remote->error()) {
    // One failure takes the pair out of the whole share: its operations in the other batches are
    // cancelled, so it gets no further links and no download.
    for (const auto& batch : allBatchOperations()) batch->cancelRemoteOperationForStudentDevicePairIdentifier(*pair);
    // Operations cancelled above may finish with errors of their own and come back here. A pair is
    // entered once however many of them fail, which keeps the count of failed pairs comparable
    // with the count of pairs.
    if (failedPairs_.insert(pair->stringValue()).second) pairErrors_[pair->stringValue()] = error;
    notifyObserversToEndWithErrorForPairIdentifier(error, pair);
    return;
  }
  // Only a download closes the permission prompt that downloadOperationDidProgress announced; a
  // link that opened needs no notice.
  if (std::dynamic_pointer_cast<LSKDownloadResourcesRequest>(remote->request()))
    notifyObserversWithNotificationForPairIdentifier(LSKOperationDidEndPromptingForRequestPermissionNotificationName, {},
                                                     pair);
}

void MXKShareOperation::downloadOperationDidProgress(const std::shared_ptr<KXTOperation>& operation) {
  if (!isExecuting()) return;
  const auto total = operation->totalUnitCount();
  // Guards the division while the total is not yet known.
  if (total > 0) {
    const double percent =
        std::floor(static_cast<double>(operation->completedUnitCount()) / static_cast<double>(total) * 100.0);
    // The percentage is rounded down before it is compared: 957 of 1000 units give 95 and post the
    // notice, while 949 give 94 and 960 give 96 and do not.
    if (percent == 95.0) {
      if (auto pair = pairIdentifierForRemoteTaskOperation(static_cast<KXTRemoteTaskOperation&>(*operation)))
        notifyObserversWithNotificationForPairIdentifier(LSKOperationDidBeginPromptingForRequestPermissionNotificationName,
                                                         {}, pair);
    }
  }
  scheduleFileCompletedUnitCountUpdate();
}

// Notifications from a device reach the observers unchanged, with the pair they came from added.
void MXKShareOperation::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>& operation, const std::string& name,
    const PFValue::Dictionary& userInfo) {
  if (!isExecuting() || !operation) return;
  if (auto pair = pairIdentifierForRemoteTaskOperation(*operation))
    notifyObserversWithNotificationForPairIdentifier(name, userInfo, pair);
}

void MXKShareOperation::downloadBatchOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  if (!isExecuting()) return;
  // The final count is set directly below, so a delayed update still waiting is no longer needed.
  if (fileProgressUpdate_) fileProgressUpdate_->cancel();
  fileProgressUpdate_.reset();
  mxk_lessonaryOperation().info("%{public}@: Batch operation did finish", description());
  auto& batch = static_cast<MXKBatchRemoteDevicePairTaskOperation&>(*operation);
  atomicallySetFileCompletedUnitCount(batch.totalUnitCount() * kUnitsPerItem);
  // An error from the download batch comes first; the check for all pairs having failed also
  // covers failures from the link batches.
  if (auto error = errorForBatchDownloadOperation(batch)) return endOperationWithError(error);
  if (auto everyPairFailed = errorWhenEveryPairFailed()) return endOperationWithError(everyPairFailed);
  endOperationWithResultObject(nullptr);
}

PFErrorRef MXKShareOperation::errorForBatchDownloadOperation(const MXKBatchRemoteDevicePairTaskOperation& batch) const {
  if (batch.error() && !KXTIsErrorWithCode(batch.error(), KXTErrorCancelled)) return batch.error();
  if (batch.error()) return batch.error();
  // Without an error of the batch itself, a refusal by a device wins over other errors wherever it
  // stands, and otherwise the first error in order is used. A timeout followed by a refusal gives
  // the refusal; a timeout followed by some other error gives the timeout.
  PFErrorRef first;
  for (const auto& remote : batch.remoteTaskOperations()) {
    auto error = remote->error();
    if (!error) continue;
    if (error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorDeclinedByDevice)) return error;
    if (!first) first = error;
  }
  return first;
}

// --- Observers ---------------------------------------------------------------

void MXKShareOperation::notifyObserversWithNotificationForPairIdentifier(const std::string& name,
                                                                        const PFValue::Dictionary& userInfo,
                                                                        const MXKStudentDevicePairIdentifierRef& pair) {
  // Works on a copy, because an observer may add or remove observers while it is being called,
  // which would invalidate the loop.
  auto observers = observers_;
  for (const auto& weak : observers)
    if (auto observer = weak.lock()) observer->studentDevicePairIdentifierDidReceiveNotificationWithUserInfo(pair, name, userInfo);
}

void MXKShareOperation::notifyObserversToEndWithErrorForPairIdentifier(const PFErrorRef& error,
                                                                      const MXKStudentDevicePairIdentifierRef& pair) {
  auto observers = observers_;
  for (const auto& weak : observers)
    if (auto observer = weak.lock()) observer->studentDevicePairIdentifierDidEndWithError(pair, error);
}

// A null error means success, and the null pair tells observers that the share as a whole has
// ended. operationWillFinish notifies them as well, so an observer has to accept more than one end
// notice.
void MXKShareOperation::endOperationAndNotifyWithError(const PFErrorRef& error) {
  notifyObserversToEndWithErrorForPairIdentifier(error, nullptr);
  if (error) return endOperationWithError(error);
  endOperationWithResultObject(nullptr);
}

// --- Progress ------------------------------------------------------------------

void MXKShareOperation::updateTotalUnitCount(std::int64_t links, std::int64_t files, std::int64_t pairs) {
  urlTotal_ = pairs * kUnitsPerItem * links;
  fileTotal_ = files > 0 ? pairs * kUnitsPerItem : 0;
  setTotalUnitCount(urlTotal_ + fileTotal_);
}

void MXKShareOperation::publishProgress() { setCompletedUnitCount(urlCompleted_ + fileCompleted_); }

void MXKShareOperation::updateUrlCompletedUnitCount() {
  PF_ASSERT_MAIN_THREAD();
  // Summed afresh over all link batches on each event, so a repeated event adds nothing twice. A
  // sum below the last one is logged and not published, which keeps the progress from going
  // backwards.
  std::int64_t completed = 0;
  for (const auto& batch : openBatchOperations_) completed += batch->completedUnitCount() * kUnitsPerItem;
  if (completed > urlCompleted_) {
    urlCompleted_ = completed;
    publishProgress();
  } else if (completed < urlCompleted_) {
    mxk_lessonaryOperation().error("%{public}@: updateUrlCompletedUnitCount failed: %{public}@ < %{public}@",
                                   description(), std::to_string(completed), std::to_string(urlCompleted_));
  }
}

// At most one timer waits at a time. Events that arrive meanwhile need none of their own, because
// the update reads the current counts when it runs.
void MXKShareOperation::scheduleFileCompletedUnitCountUpdate() {
  if (fileProgressUpdate_) return;
  auto weak = weakAs<MXKShareOperation>();
  fileProgressUpdate_ = PFRunLoop::main().scheduleTimer(kFileProgressCoalescingInterval, [weak] {
    if (auto self = weak.lock()) self->updateFileCompletedUnitCount();
  });
}

void MXKShareOperation::updateFileCompletedUnitCount() {
  PF_ASSERT_MAIN_THREAD();
  // Cleared first so that the next progress event can schedule a new update.
  fileProgressUpdate_.reset();
  if (!downloadBatchOperation_) return;
  std::int64_t sum = 0;
  for (const auto& remote : downloadBatchOperation_->remoteTaskOperations()) {
    // A finished operation counts in full whatever its outcome, and a running one by its share.
    // One finished and one at 30 of 120 units give 1.25 times kUnitsPerItem. An operation without
    // a total yet adds nothing.
    if (remote->isFinished()) {
      sum += kUnitsPerItem;
    } else if (remote->totalUnitCount() >= 1) {
      sum = static_cast<std::int64_t>(static_cast<double>(sum) + static_cast<double>(remote->completedUnitCount()) /
                                                                      static_cast<double>(remote->totalUnitCount()) *
                                                                      static_cast<double>(kUnitsPerItem));
    }
  }
  atomicallySetFileCompletedUnitCount(sum);
}

void MXKShareOperation::atomicallySetFileCompletedUnitCount(std::int64_t count) {
  // The count only rises, so a late or rounded-down sum cannot undo progress already shown. No
  // lock is taken: the comparison and the store are separate steps, so calls must not overlap.
  if (count <= fileCompleted_) return;
  fileCompleted_ = count;
  publishProgress();
}

// --- Cancel and finish -------------------------------------------------------------

void MXKShareOperation::didCancel() {
  // The block owns the operation, which therefore lives until the cancel has been carried out.
  kxt_performBlockOnMainRunLoop([self = sharedAs<MXKShareOperation>()] { self->cancelOnMainThread(); });
}

void MXKShareOperation::cancelOnMainThread() {
  if (hostOperation_) hostOperation_->cancel();
  if (downloadBatchOperation_) downloadBatchOperation_->cancel();
  for (const auto& batch : openBatchOperations_) batch->cancel();
  // Checked after the cancels, since the finish handlers of the cancelled batches may already have
  // ended the share.
  if (isExecuting()) endOperationAndNotifyWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
}

// Cleans up for every way the share can end, including an end before the run got far, so each
// member may still be empty here.
void MXKShareOperation::operationWillFinish() {
  if (auto error = this->error()) {
    mxk_lessonaryOperation().info("%{public}@: Share operation did finish with error: %{public}@", description(),
                                  PFVerboseDescription(error));
  } else {
    mxk_lessonaryOperation().info("%{public}@: Share operation did finish", description());
  }
  notifyObserversToEndWithErrorForPairIdentifier(nullptr, nullptr);
  activeCourseObservation_.reset();
  if (fileProgressUpdate_) fileProgressUpdate_->cancel();
  fileProgressUpdate_.reset();
  // Hosting does not stop by itself when the downloads are done; this cancel ends it together with
  // the share.
  if (hostOperation_) hostOperation_->cancel();
  releaseSandboxExtensions();
  // Reads the member and not manager(), so a share that ended before it used the manager does not
  // look one up just to clean up.
  auto hub = manager_;
  auto self = sharedAs<MXKShareOperation>();
  auto clear = [hub, self] {
    // A newer share may have taken the place by now and must not be cleared.
    if (hub && hub->currentShareOperation() == self) hub->setCurrentShareOperation(nullptr);
  };
  // On the main thread the place is freed before this method returns; from another thread that
  // happens when the main run loop gets to the block, which keeps the operation alive until then.
  if (PFIsMainThread()) {
    clear();
  } else {
    kxt_performBlockOnMainRunLoop(clear);
  }
}

/*
 * Brings the current mentorix record in through a chain of asynchronous steps: a daemon request
 * answers with the record, its picture is filled in, and publish assigns it and announces the
 * change. Each step hands the record on as an argument, so an unfinished fetch leaves nothing in
 * the controller. The notification and download callbacks capture the controller weakly and do
 * nothing once it is gone. Create it through initWithDaemonProxy, since the constructor does not
 * call start().
 */
#include "MentorixKit/client/MXKMentorixController.h"

#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/classsession/MXKLessonaryManagerNotifierDelegate.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKControllerFetching.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKStudentImageStore.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/requests/LSKFetchResourceRequest.h"
#include "platform/lessonarykit/requests/LSKFetchResourceResultObject.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

std::shared_ptr<MXKMentorixController> MXKMentorixController::initWithDaemonProxy(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  // start() has to wait until make_shared returns: while the constructor runs, no shared pointer
  // owns the object yet, so no weak one can be taken from it.
  auto controller = std::make_shared<MXKMentorixController>(std::move(daemonProxy));
  controller->start();
  return controller;
}

MXKMentorixController::MXKMentorixController(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy)
    : MXKRemoteObjectController(std::move(daemonProxy)) {}

void MXKMentorixController::start() {
  auto weakSelf = weakAs<MXKMentorixController>();
  // Limited to notifications posted by this controller's own proxy. A strong capture would form a
  // cycle, because the controller holds the observation that holds the block.
  observation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      MXKStudentsDidChangeNotificationName, daemonProxy(), nullptr, [weakSelf](const PFNotification&) {
        if (auto self = weakSelf.lock()) self->fetch();
      });
  // Runs after the observer is in place, so a change arriving during this first fetch triggers
  // another one.
  fetch();
}

void MXKMentorixController::fetch() {
  PF_ASSERT_MAIN_THREAD();
  mxk_sendControllerRequest<MXKMentorixController>(
      *this, std::make_shared<MXKFetchMentorixsRequest>(),
      [](MXKMentorixController& self, const std::shared_ptr<KXTOperation>& operation) {
        // Both failure exits return before publish, so mentorix_ keeps its value and observers
        // hear nothing.
        if (auto error = operation->error()) {
          mxk_lessonaryGeneral().info("%{public}@: Failed to fetch mentorix: %{public}@", self.description(),
                                      error->verboseDescription());
          return;
        }
        // The cast gives null for a missing result or one of another class, which the next check
        // treats like a result without a record.
        auto result = std::dynamic_pointer_cast<MXKFetchMentorixsResultObject>(operation->resultObject());
        if (!result || !result->currentMentorix()) {
          mxk_lessonaryGeneral().info("%{public}@: Failed to fetch mentorix: %{public}@", self.description(),
                                      std::string("no current mentorix"));
          return;
        }
        self.resolvePicture(result->currentMentorix());
      });
}

// Tries the cheapest source first: data already in the record, then the shared store, then a
// download. Every path ends in publish, with or without a picture.
void MXKMentorixController::resolvePicture(std::shared_ptr<MXKStudent> mentorix) {
  if (mentorix->imageData() || !mentorix->imageURL()) return publish(std::move(mentorix));
  const PFURL url = *mentorix->imageURL();
  const auto identifier = MXKStudentImageStore::imageIdentifierForURL(url);
  // The identifier is derived from the URL exactly as when a download is saved, so a picture
  // stored once is found here without another download.
  if (auto stored = MXKStudentImageStore::sharedStore()->fetchStoredImageDataWithIdentifier(identifier)) {
    mentorix->setImageData(std::move(stored));
    mentorix->setImageIdentifier(identifier);
    return publish(std::move(mentorix));
  }
  auto performer = MXKClassMember::resourceRequestPerformer();
  if (!performer) return publish(std::move(mentorix));
  auto request = std::make_shared<LSKFetchResourceRequest>();
  request->setResourceURL(url);
  auto operation = performer->operationForRequest(request);
  auto weakSelf = weakAs<MXKMentorixController>();
  // Registered before the operation is queued, so the finish event cannot be missed. The block
  // owns the record, keeping it alive during the download.
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weakSelf, mentorix](const std::shared_ptr<KXTOperation>& finished) {
        if (auto self = weakSelf.lock()) self->pictureFetchDidFinish(finished, mentorix);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void MXKMentorixController::pictureFetchDidFinish(const std::shared_ptr<KXTOperation>& operation,
                                                  std::shared_ptr<MXKStudent> mentorix) {
  if (auto error = operation->error()) {
    mxk_lessonaryGeneral().info("%{public}@ error fetching mentorix image %{public}@", description(),
                                error->verboseDescription());
    return publish(std::move(mentorix));
  }
  auto result = std::dynamic_pointer_cast<LSKFetchResourceResultObject>(operation->resultObject());
  // A result without data skips this block, and the record is then published without a picture.
  if (result && result->resourceData() && mentorix->imageURL()) {
    const auto identifier = MXKStudentImageStore::imageIdentifierForURL(*mentorix->imageURL());
    // Set before saving, so a failed write to the store costs only the cached copy and the record
    // still carries its picture.
    mentorix->setImageData(result->resourceData());
    mentorix->setImageIdentifier(identifier);
    PFErrorRef error;
    if (!MXKStudentImageStore::sharedStore()->storeImageDataForImageIdentifier(*result->resourceData(), identifier, &error))
      mxk_lessonaryGeneral().error("Unable to store cached mentorix image with error %{public}@",
                                   error ? error->verboseDescription() : std::string("unknown"));
  }
  publish(std::move(mentorix));
}

void MXKMentorixController::publish(std::shared_ptr<MXKStudent> mentorix) {
  setValueAnnouncing("mentorix", mentorix_, std::move(mentorix));
}

// Observers reading by key get the student identifier, not the record, and an empty value before
// the first publish.
PFValue MXKMentorixController::valueForKey(std::string_view key) const {
  if (key == "mentorix") return mentorix_ ? PFValue(mentorix_->studentIdentifier()) : PFValue();
  return PFObservable::valueForKey(key);
}

// The device connections' part in keeping student pictures: a paired
// device's picture is fetched when the device reports one the catalog does
// not have, and kept in the shared student image store the app shows
// pictures from; a device reporting none clears the student's.

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKDeviceConnectionManager.h"
#include "MentorixKit/classsession/MXKClassSessionDeviceConnections.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKStudentImageStore.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKFetchUserImageRequest.h"
#include "platform/lessonarykit/requests/LSKFetchUserImageResultObject.h"

void MXKClassSessionDeviceConnections::updateStudentImageWithConnectionManager(
    const ManagerRef& manager, const std::shared_ptr<MXKStudent>& student) {
  const auto imageIdentifier = manager->device()->studentImageIdentifier();
  if (student->imageIdentifier() == imageIdentifier) return;
  if (!imageIdentifier) {
    updateStudentWithIdentifierWithImageIdentifierAndImageData(student->studentIdentifier(), std::nullopt,
                                                               std::nullopt);
    return;
  }
  // The identifier becomes a catalog field; one no catalog text may be is
  // not worth a fetch.
  if (!mxk_requireValidText(imageIdentifier, "studentImageIdentifier", nullptr, false)) {
    mxk_lessonaryGeneral().error("Ignored the unusable image identifier of student %{private}@",
                                 student->studentIdentifier());
    return;
  }
  auto request = std::make_shared<LSKFetchUserImageRequest>();
  request->setCourseIdentifier(activeCourse());
  request->setUserIdentifier(student->studentIdentifier());
  auto operation = manager->operationForRequest(request);
  if (!operation) return;
  std::weak_ptr<MXKClassSessionDeviceConnections> weakSelf = weakAs<MXKClassSessionDeviceConnections>();
  operation->addTargetSelectorForOperationEvents(
      nullptr,
      [weakSelf, studentIdentifier = student->studentIdentifier(),
       imageIdentifier = *imageIdentifier](const std::shared_ptr<KXTOperation>& finished) {
        auto self = weakSelf.lock();
        if (!self) return;
        if (finished->error()) {
          mxk_lessonaryGeneral().error("Fetch student image operation did fail with error %{public}@",
                                       finished->error()->verboseDescription());
          return;
        }
        auto result = std::dynamic_pointer_cast<LSKFetchUserImageResultObject>(finished->resultObject());
        self->updateStudentWithIdentifierWithImageIdentifierAndImageData(
            studentIdentifier, imageIdentifier, result ? result->userImageData() : std::nullopt);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void MXKClassSessionDeviceConnections::updateStudentWithIdentifierWithImageIdentifierAndImageData(
    const std::string& studentIdentifier, const std::optional<std::string>& imageIdentifier,
    const std::optional<PFData>& imageData) {
  PF_ASSERT_MAIN_THREAD();
  auto student = catalogController_->studentWithIdentifier(studentIdentifier);
  if (!student) {
    mxk_lessonaryGeneral().error("Unable to find student with identifier: %{private}@", studentIdentifier);
    return;
  }
  const auto& store = MXKStudentImageStore::sharedStore();
  PFErrorRef error;
  auto updated = student->copy();
  if (imageData && imageIdentifier) {
    // The device's bytes land in the folder the app reads pictures from.
    if (!MXKStudentImageStore::isAcceptableDeviceImageData(*imageData)) {
      mxk_lessonaryGeneral().error("Failed to store user image: %{public}@",
                                   "not a PNG or JPEG picture within the size limit");
      return;
    }
    if (!store->storeImageDataForImageIdentifier(*imageData, *imageIdentifier, &error)) {
      mxk_lessonaryGeneral().error("Failed to store user image: %{public}@", PFVerboseDescription(error));
      return;
    }
    updated->setImageIdentifier(imageIdentifier);
  } else {
    if (student->imageIdentifier() && !store->removeStoredImageWithIdentifier(*student->imageIdentifier(), &error)) {
      mxk_lessonaryGeneral().error("Failed to remove user image: %{public}@", PFVerboseDescription(error));
      return;
    }
    updated->setImageIdentifier(std::nullopt);
  }
  catalogController_->upsertStudent(updated);
}

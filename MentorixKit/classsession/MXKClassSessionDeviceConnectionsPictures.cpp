// The device connections' part in keeping student pictures: a paired
// device's picture is fetched when the device reports one the catalog does
// not have, and kept in the shared student image store the app shows
// pictures from; a device reporting none clears the student's.

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKDeviceConnectionManager.h"
#include "MentorixKit/classsession/MXKClassSessionDeviceConnections.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKStudentImageStore.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFRunLoop.h"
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

namespace {
// Pictures reach the disk one after the other and off the main thread: a
// class that joins at once would otherwise wait for one synced write per
// student. One lane keeps them in the order asked, so the last answer of a
// device is the one the catalog and the folder end with.
const std::shared_ptr<PFOperationQueue>& studentPictureWrites() {
  static const auto queue = [] {
    auto made = std::make_shared<PFOperationQueue>();
    made->setName("student pictures");
    made->setMaxConcurrentOperationCount(1);
    return made;
  }();
  return queue;
}
}  // namespace

void MXKClassSessionDeviceConnections::updateStudentWithIdentifierWithImageIdentifierAndImageData(
    const std::string& studentIdentifier, const std::optional<std::string>& imageIdentifier,
    const std::optional<PFData>& imageData) {
  PF_ASSERT_MAIN_THREAD();
  auto student = catalogController_->studentWithIdentifier(studentIdentifier);
  if (!student) {
    mxk_lessonaryGeneral().error("Unable to find student with identifier: %{private}@", studentIdentifier);
    return;
  }
  const bool storing = imageData && imageIdentifier;
  // The device's bytes land in the folder the app reads pictures from.
  if (storing && !MXKStudentImageStore::isAcceptableDeviceImageData(*imageData)) {
    mxk_lessonaryGeneral().error("Failed to store user image: %{public}@",
                                 "not a PNG or JPEG picture within the size limit");
    return;
  }
  // What goes when the device reports none: the student's picture, and one
  // still on its way to the disk.
  std::vector<std::string> removed;
  if (!storing) {
    if (student->imageIdentifier()) removed.push_back(*student->imageIdentifier());
    if (auto pending = pendingPictures_.find(studentIdentifier); pending != pendingPictures_.end()) {
      if (pending->second != student->imageIdentifier()) removed.push_back(pending->second);
      pendingPictures_.erase(pending);
    }
  } else {
    pendingPictures_[studentIdentifier] = *imageIdentifier;
  }
  auto dataStore = MXKStudentImageStore::sharedStore()->dataStore();
  std::weak_ptr<MXKClassSessionDeviceConnections> weakSelf = weakAs<MXKClassSessionDeviceConnections>();
  studentPictureWrites()->addOperationWithBlock([=] {
    PFErrorRef error;
    bool done = !storing || dataStore->setDataForKey(*imageData, *imageIdentifier, &error);
    for (const auto& identifier : removed) done = done && dataStore->removeDataForKey(identifier, &error);
    if (!done && !error) error = MXKError(MXKErrorCodeUnknown);
    PFRunLoop::main().performBlock([=] {
      if (auto self = weakSelf.lock())
        self->studentPictureDidReachDisk(studentIdentifier, storing ? imageIdentifier : std::nullopt, removed, error);
    });
  });
}

void MXKClassSessionDeviceConnections::studentPictureDidReachDisk(const std::string& studentIdentifier,
                                                                  const std::optional<std::string>& imageIdentifier,
                                                                  const std::vector<std::string>& removed,
                                                                  const PFErrorRef& error) {
  PF_ASSERT_MAIN_THREAD();
  if (imageIdentifier) {
    if (auto pending = pendingPictures_.find(studentIdentifier);
        pending != pendingPictures_.end() && pending->second == *imageIdentifier)
      pendingPictures_.erase(pending);
  }
  if (error) {
    mxk_lessonaryGeneral().error(imageIdentifier ? "Failed to store user image: %{public}@"
                                                 : "Failed to remove user image: %{public}@",
                                 PFVerboseDescription(error));
    return;
  }
  // The store's memory of a removed picture goes too (its file is gone already).
  const auto& store = MXKStudentImageStore::sharedStore();
  for (const auto& identifier : removed) (void)store->removeStoredImageWithIdentifier(identifier);
  auto student = catalogController_->studentWithIdentifier(studentIdentifier);
  if (!student) return;
  auto updated = studentToUpdate(*student);
  updated->setImageIdentifier(imageIdentifier);
  catalogController_->upsertStudent(updated);
}

// The catalog controller's fan-out of change callbacks to its delegate.

#include "MentorixKit/catalog/MXKCourseCatalogChangeSet.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseCatalogControllerSupport.h"

void MXKCourseCatalogController::notify(void (MXKCourseCatalogControllerDelegate::*callback)(MXKCourseCatalogController&)) {
  // Within a change the callbacks wait until it has ended.
  if (changeSet_) return changeSet_->callbacks.push_back(callback);
  // Whatever is announced changed what answers are made from.
  ++catalogVersion_;
  if (auto delegate = delegate_.lock()) ((*delegate).*callback)(*this);
}

void MXKCourseCatalogController::notifyMentorixIdentitiesDidChange() {
  notify(&MXKCourseCatalogControllerDelegate::courseCatalogControllerMentorixIdentitiesDidChange);
}

void MXKCourseCatalogController::notifyCoursesDidChange() {
  notify(&MXKCourseCatalogControllerDelegate::courseCatalogControllerCoursesDidChange);
}

void MXKCourseCatalogController::notifyGroupsDidChange() {
  notify(&MXKCourseCatalogControllerDelegate::courseCatalogControllerGroupsDidChange);
}

void MXKCourseCatalogController::notifyStudentsDidChange() {
  notify(&MXKCourseCatalogControllerDelegate::courseCatalogControllerStudentsDidChange);
}

void MXKCourseCatalogController::notifyDeviceGroupsDidChange() {
  notify(&MXKCourseCatalogControllerDelegate::courseCatalogControllerDeviceGroupsDidChange);
}

void MXKCourseCatalogController::notifyCourseAuxiliaryInfoDidChange() {
  notify(&MXKCourseCatalogControllerDelegate::courseCatalogControllerCourseAuxiliaryInfoDidChange);
}

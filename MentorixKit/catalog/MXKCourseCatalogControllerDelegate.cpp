// The catalog controller's fan-out of change callbacks to its delegate.

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseCatalogControllerSupport.h"



void MXKCourseCatalogController::notify(void (MXKCourseCatalogControllerDelegate::*callback)(MXKCourseCatalogController&)) {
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

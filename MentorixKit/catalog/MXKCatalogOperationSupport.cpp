#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/daemon/MXKDaemon.h"

MXKCourseCatalogController& mxk_daemonCourseCatalogController() {
  return *MXKDaemon::sharedDaemon()->courseCatalogController();
}

MXKLessonaryManager& mxk_daemonLessonaryManager() { return *MXKDaemon::sharedDaemon()->lessonaryManager(); }

PFErrorRef mxk_courseNotFoundError(const FWFControlGroupIdentifier& identifier) {
  return MXKErrorWithCodeAndUserInfo(MXKErrorCodeCourseNotFound, {{"Identifier", PFValue(identifier.stringValue())}});
}

PFErrorRef mxk_notModifiableError() { return LSKErrorWithCodeAndUserInfo(LSKErrorItemNotModifiable); }

bool mxk_requireField(bool present, const char* field, PFErrorRef* error) {
  if (present) return true;
  return PFSetError(error, LSKInvalidParameterError(field));
}

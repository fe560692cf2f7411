#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"

#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFAssert.h"

namespace {
MXKCatalogHandlerEnvironment& installedEnvironment() {
  static MXKCatalogHandlerEnvironment environment;
  return environment;
}
}  // namespace

void mxk_installCatalogHandlerEnvironment(MXKCatalogHandlerEnvironment environment) {
  installedEnvironment() = std::move(environment);
}

MXKCourseCatalogController& mxk_daemonCourseCatalogController() {
  const auto& environment = installedEnvironment();
  PF_ASSERT(environment.courseCatalogController != nullptr, "No daemon installed the catalog handler environment");
  auto controller = environment.courseCatalogController();
  PF_ASSERT(controller != nullptr, "The daemon has no course catalog controller");
  return *controller;
}

std::shared_ptr<MXKActiveClassProviding> mxk_daemonActiveClassIfAny() {
  const auto& environment = installedEnvironment();
  PF_ASSERT(environment.activeClass != nullptr, "No daemon installed the catalog handler environment");
  return environment.activeClass();
}

MXKActiveClassProviding& mxk_daemonActiveClass() {
  auto activeClass = mxk_daemonActiveClassIfAny();
  PF_ASSERT(activeClass != nullptr, "The daemon has no class session hub");
  return *activeClass;
}

PFErrorRef mxk_courseNotFoundError(const FWFControlGroupIdentifier& identifier) {
  return MXKErrorWithCodeAndUserInfo(MXKErrorCodeCourseNotFound, {{"Identifier", PFValue(identifier.stringValue())}});
}

PFErrorRef mxk_notModifiableError() { return LSKErrorWithCodeAndUserInfo(LSKErrorItemNotModifiable); }

bool mxk_requireField(bool present, const char* field, PFErrorRef* error) {
  if (present) return true;
  return PFSetError(error, LSKInvalidParameterError(field));
}

/*
 * Gives catalog handlers one place to reach the daemon's objects, check request fields and end an
 * operation after a save. The installed environment is process-wide state that the accessors read
 * at each call, so installing has to come first. The field checks report through error and return
 * false, so a handler can stop at the first one that fails.
 */
#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"

#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFAssert.h"

#include <unicode/utf8.h>

namespace {
bool isValidUTF8(const std::string& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT moves i past the sequence it read and yields a negative c for an ill-formed one.
    if (c < 0) return false;
  }
  return true;
}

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
  // The local shared pointer is released on return, so the reference holds only while another
  // owner keeps the controller alive.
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

bool mxk_requireValidText(const std::optional<std::string>& text, const char* field, PFErrorRef* error,
                          bool mayBeEmpty) {
  if (!text) return true;
  // The length test comes first, so oversized text is never scanned and the size fits the int32_t
  // in isValidUTF8: 4096 bytes go on to the scan, 4097 fail.
  bool valid = text->size() <= MXKMaximumTextFieldLength && (mayBeEmpty || !text->empty()) && isValidUTF8(*text);
  return mxk_requireField(valid, field, error);
}

std::function<void(PFErrorRef)> mxk_endingCompletion(const std::shared_ptr<KXTOperation>& operation,
                                                     std::shared_ptr<PFObject> result) {
  // The closure owns the operation, so it stays alive until the save answers; a cancel may have
  // ended it by then, hence the executing check.
  return [operation, result = std::move(result)](PFErrorRef error) {
    PF_ASSERT_MAIN_THREAD();
    if (!operation->isExecuting()) return;
    if (error) return operation->endOperationWithError(error);
    operation->endOperationWithResultObject(result);
  };
}

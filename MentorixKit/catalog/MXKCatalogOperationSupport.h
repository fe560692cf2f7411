#pragma once
// What the catalog request handlers share: the daemon's catalog controller,
// the not-found errors and the validation steps.

#include <memory>
#include <string>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFError.h"

class KXTTaskRequest;
class MXKCourseCatalogController;
class MXKLessonaryManager;

MXKCourseCatalogController& mxk_daemonCourseCatalogController();
MXKLessonaryManager& mxk_daemonLessonaryManager();

// Error 10 naming the course.
PFErrorRef mxk_courseNotFoundError(const FWFControlGroupIdentifier& identifier);
// LessonaryKit error 5.
PFErrorRef mxk_notModifiableError();

// The framework's own check, then the request must be a `Request`.
template <class Request>
std::shared_ptr<Request> mxk_validatedRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

// False, with LessonaryKit error 2 naming `field`, unless `present`.
bool mxk_requireField(bool present, const char* field, PFErrorRef* error);

// --- implementation ---
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/lessonarykit/LSKError.h"

template <class Request>
std::shared_ptr<Request> mxk_validatedRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  if (!KXTTaskOperation::validateRequest(request, error)) return nullptr;
  auto typed = std::dynamic_pointer_cast<Request>(request);
  if (!typed) PFSetError(error, LSKInvalidParameterError("request"));
  return typed;
}

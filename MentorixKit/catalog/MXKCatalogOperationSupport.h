#pragma once
// What the catalog request handlers share: the daemon's catalog controller
// and active class, the not-found errors and the validation steps.
//
// The daemon, a module above catalog, owns the controller and the class
// session hub; it installs how to reach them (at static initialisation, so
// the first handler may make the daemon). Reaching them before anything was
// installed is a programming error.

#include <functional>
#include <memory>
#include <string>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFError.h"

class KXTTaskRequest;
class MXKActiveClassProviding;
class MXKCourseCatalogController;

struct MXKCatalogHandlerEnvironment {
  std::function<std::shared_ptr<MXKCourseCatalogController>()> courseCatalogController;
  // May answer none while the daemon has no class session hub.
  std::function<std::shared_ptr<MXKActiveClassProviding>()> activeClass;
};
void mxk_installCatalogHandlerEnvironment(MXKCatalogHandlerEnvironment environment);

MXKCourseCatalogController& mxk_daemonCourseCatalogController();
MXKActiveClassProviding& mxk_daemonActiveClass();
// None while the daemon has no class session hub.
std::shared_ptr<MXKActiveClassProviding> mxk_daemonActiveClassIfAny();

// Error 10 naming the course.
PFErrorRef mxk_courseNotFoundError(const FWFControlGroupIdentifier& identifier);
// LessonaryKit error 5.
PFErrorRef mxk_notModifiableError();

// The framework's own check, then the request must be a `Request`.
template <class Request>
std::shared_ptr<Request> mxk_validatedRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

// False, with LessonaryKit error 2 naming `field`, unless `present`.
bool mxk_requireField(bool present, const char* field, PFErrorRef* error);

// For a handler that waits: once cancelled, it ends with the cancel error on
// the main thread unless something ended it first.
template <class Operation>
void mxk_endWhenCancelled(const std::shared_ptr<Operation>& operation);

// --- implementation ---
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"

template <class Request>
std::shared_ptr<Request> mxk_validatedRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  if (!KXTTaskOperation::validateRequest(request, error)) return nullptr;
  auto typed = std::dynamic_pointer_cast<Request>(request);
  if (!typed) PFSetError(error, LSKInvalidParameterError("request"));
  return typed;
}

template <class Operation>
void mxk_endWhenCancelled(const std::shared_ptr<Operation>& operation) {
  PFRunLoop::main().performBlock([operation] {
    if (operation->isExecuting()) operation->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
  });
}

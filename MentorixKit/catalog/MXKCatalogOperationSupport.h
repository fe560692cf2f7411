#pragma once
// What the catalog request handlers share: the daemon's catalog controller
// and active class, the not-found errors and the validation steps.
//
// The daemon, a module above catalog, owns the controller and the class
// session hub; it says how to reach them when it registers this module's
// request rows at start-up (mxk_registerCatalogRequestRows). Reaching them
// before anything was installed is a programming error.

#include <functional>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTOperation.h"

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
[[nodiscard]] std::shared_ptr<Request> mxk_validatedRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                            PFErrorRef* error);

// False, with LessonaryKit error 2 naming `field`, unless `present`.
[[nodiscard]] bool mxk_requireField(bool present, const char* field, PFErrorRef* error);

// The longest text a request may store in one field, in bytes. Far above
// any real class name or description; it keeps a catalog well inside what
// the daemon can send and read back.
inline constexpr std::size_t MXKMaximumTextFieldLength = 4096;

// False, with LessonaryKit error 2 naming `field`, when `text` is present
// and is not valid UTF-8, is longer than MXKMaximumTextFieldLength, or is
// empty while `mayBeEmpty` is false.
[[nodiscard]] bool mxk_requireValidText(const std::optional<std::string>& text, const char* field, PFErrorRef* error,
                                        bool mayBeEmpty = true);

// For a handler whose change is answered once it is saved: ends `operation`
// with the save's error, or with `result` (may be nothing); nothing once the
// operation has ended. Main thread.
std::function<void(PFErrorRef)> mxk_endingCompletion(const std::shared_ptr<KXTOperation>& operation,
                                                     std::shared_ptr<PFObject> result = nullptr);

// For a handler that waits: once cancelled, it ends with the cancel error on
// the main thread unless something ended it first.
template <class Operation>
void mxk_endWhenCancelled(const std::shared_ptr<Operation>& operation);

// For a handler that waits for the school directory's data: after the
// controller's wait bound, ends it with the controller's
// directoryDataUnavailableError() unless it has ended. Main thread; the
// returned timer is cancelled when the handler ends.
template <class Operation>
PFCancelableRef mxk_endWithDirectoryErrorAfterWait(const std::shared_ptr<Operation>& operation,
                                                   const MXKCourseCatalogController& controller);

// --- implementation ---
#include "platform/kestrix/KXTTaskOperation.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"

template <class Request>
[[nodiscard]] std::shared_ptr<Request> mxk_validatedRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                            PFErrorRef* error) {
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

template <class Operation>
PFCancelableRef mxk_endWithDirectoryErrorAfterWait(const std::shared_ptr<Operation>& operation,
                                                   const MXKCourseCatalogController& controller) {
  std::weak_ptr<Operation> weakOperation = operation;
  auto source = controller.sharedAs<const MXKCourseCatalogController>();
  return PFRunLoop::main().scheduleTimer(MXKCourseCatalogController::VSMDataWaitSeconds, [weakOperation, source] {
    auto waiting = weakOperation.lock();
    if (waiting && waiting->isExecuting() && !source->hasPopulatedVSMData())
      waiting->endOperationWithError(source->directoryDataUnavailableError());
  });
}

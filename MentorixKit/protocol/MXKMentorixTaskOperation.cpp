#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/LSKError.h"

void MXKMentorixTaskOperation::main() {
  // A queue starts it on the main thread already (startsOnMainThread): the
  // handler runs there and then, not one more turn of the loop later.
  if (PFIsMainThread()) return run();
  auto operation = sharedAs<MXKMentorixTaskOperation>();
  PFRunLoop::main().performBlock([operation] { operation->run(); });
}

void MXKMentorixTaskOperation::run() {
  if (!isExecuting()) return;
  runWithRequest(request());
}

void MXKMentorixTaskOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  PFFatal(PFFormat("%@ must implement %@", className(), "runWithRequest"));
}

bool MXKMentorixTaskOperation::refuseRequest(PFErrorRef* error) {
  return PFSetError(error, LSKInvalidParameterError("request"));
}

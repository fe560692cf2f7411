/*
 * Stops casting on a class member's device and picks the progress view model for casting
 * operations.
 */
#include "LessonaryViewModelKit/session/casting/LVMClassSessionCasting.h"

#include "MentorixKit/client/MXKRequestPerformingProtocol.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKSetBeamcastRouteRequest.h"

// A request without a route UID asks for the stop. The returned operation is already enqueued, so
// callers only observe it; it is null when the performer supplied none.
std::shared_ptr<KXTRemoteTaskOperation> lvm_stopBeamcastingClassMember(MXKRequestPerformingProtocol& performer,
                                                                       const MXKClassMember& member) {
  auto operation = performer.operationToPerformRequestOnClassMember(std::make_shared<LSKSetBeamcastRouteRequest>(), member);
  if (operation) performer.enqueueOperation(operation);
  return operation;
}

std::shared_ptr<LVMConcreteActionProgressViewModel> lvm_beamcastProgressViewModelForOperation(
    const LVMActionProgressRequest& request) {
  auto cast = std::dynamic_pointer_cast<LVMBeamcastOperation>(request.operation);
  // Null tells the caller that the request's operation is not a casting one.
  if (!cast) return nullptr;
  return LVMConcreteBeamcastActionProgressViewModel::make(request.title, std::move(cast), request.requestPerformer,
                                                          request.course);
}

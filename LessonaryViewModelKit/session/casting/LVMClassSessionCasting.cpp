#include "LessonaryViewModelKit/session/casting/LVMClassSessionCasting.h"

#include "MentorixKit/client/MXKRequestPerformingProtocol.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKSetBeamcastRouteRequest.h"

std::shared_ptr<KXTRemoteTaskOperation> lvm_stopBeamcastingClassMember(MXKRequestPerformingProtocol& performer,
                                                                       const MXKClassMember& member) {
  auto operation = performer.operationToPerformRequestOnClassMember(std::make_shared<LSKSetBeamcastRouteRequest>(), member);
  if (operation) performer.enqueueOperation(operation);
  return operation;
}

std::shared_ptr<LVMConcreteBeamcastActionProgressViewModel> lvm_beamcastProgressViewModelForOperation(
    const LVMActionViewModel& action, const std::shared_ptr<KXTOperation>& operation,
    std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer, std::shared_ptr<MXKCourse> course) {
  auto cast = std::dynamic_pointer_cast<LVMBeamcastOperation>(operation);
  if (!cast) return nullptr;
  return LVMConcreteBeamcastActionProgressViewModel::make(action.title(), std::move(cast), std::move(requestPerformer),
                                                          std::move(course));
}

/*
 * Builds the request that names the daemon's active class and has the whiteboard's daemon proxy
 * wrap it in an operation. A null course goes into the request unchanged. The caller adds its
 * event targets first and then queues the operation.
 */
#include "LessonaryViewModelKit/session/lifecycle/LVMSetActiveControlGroupOperation.h"

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

std::shared_ptr<KXTRemoteTaskOperation> lvm_setActiveControlGroupOperation(const FWFControlGroupIdentifierRef& course) {
  auto request = std::make_shared<MXKSetActiveControlGroupRequest>();
  request->setGroupIdentifier(course);
  auto operation = LVM::WB()->daemonProxy()->operationForRequest(request);
  PF_ASSERT(operation != nullptr, "LVMSetActiveControlGroupOperation: the daemon proxy gave no operation");
  return operation;
}

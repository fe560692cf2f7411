#pragma once
// How the app-side controllers send a request to the daemon: an operation
// from the proxy, the controller as the target of its end (so a released
// controller hears nothing), on the shared background queue.

#include <functional>
#include <memory>

#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

template <class Controller>
std::shared_ptr<KXTRemoteTaskOperation> mxk_sendControllerRequest(
    Controller& controller, const std::shared_ptr<KXTTaskRequest>& request,
    std::function<void(Controller& controller, const std::shared_ptr<KXTOperation>& operation)> completion) {
  auto operation = controller.daemonProxy()->operationForRequest(request);
  auto weakController = controller.template weakAs<Controller>();
  operation->addTargetSelectorForOperationEvents(
      controller.shared_from_this(),
      [weakController, completion = std::move(completion)](const std::shared_ptr<KXTOperation>& finished) {
        if (auto strong = weakController.lock()) completion(*strong, finished);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  return operation;
}

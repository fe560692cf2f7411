/*
 * Repeats an agenda action on the teacher's own device by turning it into a task request, adapting
 * that and queueing its operation in the background. Links are checked after the adaptation, so
 * the test sees the request that will run. Failures are only logged.
 */
#include "LessonaryViewModelKit/live_agenda/sheet/LVMTakeMeThereToo.h"

#include "MentorixKit/client/MXKAgendaActionAdditions.h"
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "platform/foundation/PFError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"

// Requests that open no URL pass. One that does needs a URL that is http, https or a books link; a
// missing URL is refused.
bool lvm_takeMeThereTooAllows(const KXTTaskRequest& request) {
  const auto* open = dynamic_cast<const LSKOpenURLRequest*>(&request);
  if (!open) return true;
  if (!open->URL()) return false;
  const auto& url = *open->URL();
  const std::string scheme = url.scheme();
  return scheme == "http" || scheme == "https" || MXKIsBooksURL(url);
}

void lvm_takeMeThereToo(const MXKAgendaAction& action) {
  mxk_request(action, [](std::shared_ptr<KXTTaskRequest> request) {
    // Either step may yield no request, and then nothing runs or is logged.
    if (request) request = mxk_takeMeThereTooRequest(request);
    if (!request) return;
    if (!lvm_takeMeThereTooAllows(*request)) {
      mxk_lessonaryGeneral().error("Refused to take me there too: the link is not a web or books link");
      return;
    }
    auto operation = MXKStudentDaemonProxy::sharedProxy()->operationForRequest(request);
    if (!operation) return;
    // The proxy is the target that lives as long as the process.
    operation->addTargetSelectorForOperationEvents(
        MXKStudentDaemonProxy::sharedProxy(),
        [](const std::shared_ptr<KXTOperation>& finished) {
          if (auto error = finished->error())
            mxk_lessonaryGeneral().error("Failed to perform take me there too operation. Error: %{public}s",
                                         PFVerboseDescription(error));
        },
        KXTOperationEventFinished);
    // Queued only after the handler is attached, so that a quick finish cannot go unreported.
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  });
}

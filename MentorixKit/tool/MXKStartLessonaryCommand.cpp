/*
 * Builds the request that makes one class active, then inspects the answer when the remote task
 * finishes. The two steps share no state: the first one refuses bad arguments, the second one
 * reads its result object from the operation it is given.
 */
#include "MentorixKit/tool/MXKStartLessonaryCommand.h"

#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/tool/MXKToolCourseIdentifier.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKStartLessonaryCommand);

std::shared_ptr<KXTTaskRequest> MXKStartLessonaryCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the class identifier");
  if (arguments.size() > 1) return refuseArguments("too many arguments");
  // A request without an identifier would end the active class instead.
  auto identifier = mxk_courseIdentifierArgument(*this, arguments.front());
  // The helper has already refused the arguments with its reason, so null is enough here.
  if (!identifier) return nullptr;
  auto request = std::make_shared<MXKSetActiveControlGroupRequest>();
  request->setGroupIdentifier(std::move(identifier));
  return request;
}

void MXKStartLessonaryCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKSetActiveControlGroupResultObject>(operation);
  // A missing result, or one without an identity problem, leaves the exit status as it is; this
  // method does not report the operation's own error.
  if (!result || !result->teacherIdentityProblem()) return;
  LSKToolLogError("Error: The class started. %@", *result->teacherIdentityProblem());
  setExitStatus(1);
}

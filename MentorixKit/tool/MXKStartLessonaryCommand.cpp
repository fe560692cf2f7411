#include "MentorixKit/tool/MXKStartLessonaryCommand.h"

#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/tool/MXKToolCourseIdentifier.h"

LSK_REGISTER_TOOL_COMMAND(MXKStartLessonaryCommand);

std::shared_ptr<KXTTaskRequest> MXKStartLessonaryCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the class identifier");
  if (arguments.size() > 1) return refuseArguments("too many arguments");
  // A request without an identifier would end the active class instead.
  auto identifier = mxk_courseIdentifierArgument(*this, arguments.front());
  if (!identifier) return nullptr;
  auto request = std::make_shared<MXKSetActiveControlGroupRequest>();
  request->setGroupIdentifier(std::move(identifier));
  return request;
}

#include "MentorixKit/tool/MXKDeleteCourseCommand.h"

#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/tool/MXKToolCourseIdentifier.h"

LSK_REGISTER_TOOL_COMMAND(MXKDeleteCourseCommand);

std::shared_ptr<KXTTaskRequest> MXKDeleteCourseCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing the class identifier");
  if (arguments.size() > 1) return refuseArguments("too many arguments");
  // Checked here: a request without an identifier would only meet the
  // daemon's less telling refusal.
  auto identifier = mxk_courseIdentifierArgument(*this, arguments.front());
  if (!identifier) return nullptr;
  auto request = std::make_shared<MXKDeleteCourseRequest>();
  request->setCourseIdentifier(std::move(identifier));
  return request;
}

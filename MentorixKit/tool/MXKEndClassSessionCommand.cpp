#include "MentorixKit/tool/MXKEndClassSessionCommand.h"

#include "MentorixKit/protocol/MXKCourseRequests.h"

LSK_REGISTER_TOOL_COMMAND(MXKEndClassSessionCommand);

std::shared_ptr<KXTTaskRequest> MXKEndClassSessionCommand::requestWithArguments(const LSKToolArgumentList&) {
  // No group identifier: no class is active afterwards.
  return std::make_shared<MXKSetActiveControlGroupRequest>();
}

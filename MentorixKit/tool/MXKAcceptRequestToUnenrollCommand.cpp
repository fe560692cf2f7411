/*
 * Registers the command and builds its request through answerWithArguments, choosing here just the
 * request type that is created.
 */
#include "MentorixKit/tool/MXKAcceptRequestToUnenrollCommand.h"

#include "MentorixKit/protocol/MXKStudentRequests.h"

LSK_REGISTER_TOOL_COMMAND(MXKAcceptRequestToUnenrollCommand);

std::shared_ptr<KXTTaskRequest> MXKAcceptRequestToUnenrollCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  return answerWithArguments<MXKAcceptRequestToUnenrollRequest>(arguments);
}

/*
 * Supplies only the request type for a denial; turning the arguments into that request is left to
 * the inherited answerWithArguments.
 */
#include "MentorixKit/tool/MXKDenyRequestToUnenrollCommand.h"

#include "MentorixKit/catalog/MXKStudentResultPayloads.h"

LSK_REGISTER_TOOL_COMMAND(MXKDenyRequestToUnenrollCommand);

std::shared_ptr<KXTTaskRequest> MXKDenyRequestToUnenrollCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  return answerWithArguments<MXKDenyRequestToUnenrollRequest>(arguments);
}

/*
 * Checks that there is exactly one course identifier, requests that course's auxiliary info and
 * prints its dictionary as JSON. A reply without the info, or one that cannot be converted, is
 * reported as an error.
 */
#include "MentorixKit/tool/MXKFetchCourseAuxiliaryInfoCommand.h"

#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolCourseIdentifier.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolJSON.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchCourseAuxiliaryInfoCommand);

std::optional<std::vector<std::string>> MXKFetchCourseAuxiliaryInfoCommand::subcommandPath() {
  return MXKCoursesToolArea::subareaPath();
}

std::shared_ptr<KXTTaskRequest> MXKFetchCourseAuxiliaryInfoCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  // The count is checked first because front() needs a list that is not empty.
  if (arguments.empty()) return refuseArguments("missing the class identifier");
  if (arguments.size() > 1) return refuseArguments("too many arguments");
  auto identifier = mxk_courseIdentifierArgument(*this, arguments.front());
  // No request is built from an argument that does not give a course identifier.
  if (!identifier) return nullptr;
  auto request = std::make_shared<MXKFetchCourseAuxiliaryInfoRequest>();
  request->setCourseIdentifier(std::move(identifier));
  return request;
}

void MXKFetchCourseAuxiliaryInfoCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKFetchCourseAuxiliaryInfoResultObject>(operation);
  if (!result) return;
  // The reply arrived but holds no info: that sets status 1, so a script can tell it from a
  // printed answer.
  if (!result->auxiliaryInfo()) {
    LSKToolLogError("Error: The teacher daemon sent no auxiliary info.");
    return setExitStatus(1);
  }
  PFErrorRef error;
  // Sorted keys keep the output of two runs over the same info comparable line by line.
  auto json = lsk_JSONRepresentationWithPrettyPrintingSortKeys(PFValue(result->auxiliaryInfo()->dictionaryValue()),
                                                               {.prettyPrinting = true, .sortKeys = true}, &error);
  if (!json) return reportError(error);
  LSKToolLogText(*json);
}

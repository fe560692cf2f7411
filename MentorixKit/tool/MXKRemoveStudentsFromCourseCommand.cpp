/*
 * Answers the Enrollment area's removal command by handing its arguments to the shared
 * mxk_courseStudentsRequest helper, with MXKDeleteStudentsRequest as the type of request to build;
 * the command itself reads no argument.
 */
#include "MentorixKit/tool/MXKRemoveStudentsFromCourseCommand.h"

#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/tool/MXKCourseStudentsRequest.h"
#include "MentorixKit/tool/MXKToolAreas.h"

LSK_REGISTER_TOOL_COMMAND(MXKRemoveStudentsFromCourseCommand);

std::optional<std::vector<std::string>> MXKRemoveStudentsFromCourseCommand::subcommandPath() {
  return MXKEnrollmentToolArea::subareaPath();
}

std::shared_ptr<KXTTaskRequest> MXKRemoveStudentsFromCourseCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  return mxk_courseStudentsRequest<MXKDeleteStudentsRequest>(*this, arguments);
}

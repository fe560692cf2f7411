/*
 * Registers the command and leaves the argument checks to mxk_courseStudentsRequest, which reads
 * the first argument as the course and the rest as students: "C S1 S2" gives course C with two
 * students.
 */
#include "MentorixKit/tool/MXKAddStudentsToCourseCommand.h"

#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/tool/MXKCourseStudentsRequest.h"
#include "MentorixKit/tool/MXKToolAreas.h"

LSK_REGISTER_TOOL_COMMAND(MXKAddStudentsToCourseCommand);

std::optional<std::vector<std::string>> MXKAddStudentsToCourseCommand::subcommandPath() {
  return MXKVSMToolArea::subareaPath();
}

std::shared_ptr<KXTTaskRequest> MXKAddStudentsToCourseCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  return mxk_courseStudentsRequest<MXKAddStudentsToCourseRequest>(*this, arguments);
}

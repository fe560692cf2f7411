/*
 * Sends the given identifiers in one lookup request and flattens the identifier-to-student map
 * that comes back into a plain list for the shared user-list printer.
 */
#include "MentorixKit/tool/MXKLookupStudentsCommand.h"

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolUserList.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

LSK_REGISTER_TOOL_COMMAND(MXKLookupStudentsCommand);

std::optional<std::vector<std::string>> MXKLookupStudentsCommand::subcommandPath() {
  return MXKVSMToolArea::subareaPath();
}

std::shared_ptr<KXTTaskRequest> MXKLookupStudentsCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  if (arguments.empty()) return refuseArguments("missing a student identifier");
  auto request = std::make_shared<MXKLookupStudentsRequest>();
  // The whole argument list is used, so three identifiers still make one request.
  request->setStudentIdentifiers(arguments);
  return request;
}

void MXKLookupStudentsCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKLookupStudentsResultObject>(operation);
  if (!result) return;
  std::vector<std::shared_ptr<MXKStudent>> users;
  // A result without a map leaves the list empty, and null entries are skipped, so the printer
  // gets only real students.
  if (const auto& byIdentifier = result->studentsByIdentifier())
    for (const auto& [identifier, student] : *byIdentifier)
      if (student) users.push_back(student);
  // A false return from the printer becomes the tool's status 1.
  if (!mxk_printToolUserList(users, shouldPrintJSON(), shouldPrintVerbose())) setExitStatus(1);
}

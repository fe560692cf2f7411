/*
 * Turns the single argument into one of two migration requests, for one agenda or for all, and
 * prints the identifier map from whichever result type comes back.
 */
#include "MentorixKit/tool/MXKMigrateAgendaToCloudCommand.h"

#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/tool/MXKAgendaToolOutput.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

LSK_REGISTER_TOOL_COMMAND(MXKMigrateAgendaToCloudCommand);

std::shared_ptr<KXTTaskRequest> MXKMigrateAgendaToCloudCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  // An identifier and "-all" cannot be combined, and two identifiers are refused as well.
  if (arguments.size() != 1)
    return refuseArguments(arguments.empty() ? "missing the agenda identifier or -all" : "too many arguments");
  if (arguments.front() == "-all") {
    auto request = std::make_shared<MXKResolveMassAgendaCloudMigrationRequest>();
    request->setShouldMigrate(true);
    return request;
  }
  auto request = std::make_shared<MXKMigrateAgendasToCloudRequest>();
  // The request takes a list, so the one identifier is wrapped in a list of one.
  request->setAgendaIdentifiers(std::vector<std::string>{arguments.front()});
  return request;
}

void MXKMigrateAgendaToCloudCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // Either request's result; resultObjectOfClass reports an error, a
  // missing result or another class.
  if (operation && !operation->error()) {
    // Tried first with a plain cast, which fails silently when the result belongs to the "-all"
    // request; resultObjectOfClass would report that other class as an error.
    if (auto single = std::dynamic_pointer_cast<MXKMigrateAgendasToCloudResultObject>(operation->resultObject()))
      return mxk_printAgendaIdentifierMap(*this, single->migratedAgendaIdentifiersByOriginalIdentifiers());
  }
  auto mass = resultObjectOfClass<MXKResolveMassAgendaCloudMigrationResultObject>(operation);
  if (!mass) return;
  mxk_printAgendaIdentifierMap(*this, mass->migratedAgendaIdentifiersByOriginalIdentifiers());
}

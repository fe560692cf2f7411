/*
 * Sends one argument-free request for locations and prints the answer either as a single JSON
 * array or as one line per location. requestWithArguments builds the request, and
 * remoteTaskDidFinish later takes the result from the finished operation; the command keeps no
 * state between the two.
 */
#include "MentorixKit/tool/MXKFetchVSMLocationsCommand.h"

#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKToolJSON.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchVSMLocationsCommand);

std::optional<std::vector<std::string>> MXKFetchVSMLocationsCommand::subcommandPath() {
  return MXKVSMToolArea::subareaPath();
}

std::shared_ptr<KXTTaskRequest> MXKFetchVSMLocationsCommand::requestWithArguments(const LSKToolArgumentList&) {
  return std::make_shared<MXKFetchVSMLocationsRequest>();
}

void MXKFetchVSMLocationsCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKFetchVSMLocationsResultObject>(operation);
  if (!result) return;
  // A result without a list counts as an empty one, so JSON output still prints an empty array
  // while text output prints no lines.
  const auto locations = result->locations().value_or(std::vector<std::shared_ptr<MXKLocation>>{});
  if (shouldPrintJSON()) {
    PFValue::Array array;
    for (const auto& location : locations)
      if (location) array.emplace_back(location->dictionaryValue());
    PFErrorRef error;
    auto json = lsk_JSONRepresentationWithPrettyPrintingSortKeys(PFValue(std::move(array)),
                                                                 {.prettyPrinting = true, .sortKeys = true}, &error);
    // The text is logged only after the whole array has been serialized, so a failure reports its
    // error with no partial JSON before it.
    if (!json) return reportError(error);
    LSKToolLogText(*json);
    return;
  }
  for (const auto& location : locations) {
    if (!location) continue;
    if (shouldPrintVerbose())
      LSKToolLog("%@: name=%@", location->identifier(), location->name());
    else
      LSKToolLog("%@: %@", location->identifier(), location->name());
  }
}

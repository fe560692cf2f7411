/*
 * Fetches the current mentorix from the daemon and prints its identifier and display name, either
 * as JSON or as a parsable table. The choice is made while the request is built and kept in
 * outputJSON_ until the finish reads it. Both formats carry the same two fields, so a field added
 * to one belongs in the other too.
 */
#include "MentorixKit/tool/MXKFetchAdHocMentorixInfoCommand.h"

#include <algorithm>

#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/core/storage/MXKJSONConverter.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKKeyValuePair.h"
#include "platform/lessonarykit/cli/LSKTable.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchAdHocMentorixInfoCommand);

std::optional<std::vector<std::string>> MXKFetchAdHocMentorixInfoCommand::subcommandPath() {
  return MXKAdHocInfoToolArea::subareaPath();
}

std::shared_ptr<KXTTaskRequest> MXKFetchAdHocMentorixInfoCommand::requestWithArguments(
    const LSKToolArgumentList& arguments) {
  LSKToolArgumentList remaining = arguments;
  // Works on a copy, and only the flag matters: other words are neither refused nor sent.
  if (lsk_removeFlag(remaining, "-json")) {
    // Two settings for two uses: outputJSON_ picks the format of the result in the finish below,
    // setPrintJSON that of the errors.
    outputJSON_ = true;
    setPrintJSON(true);  // errors too
  }
  return std::make_shared<MXKFetchMentorixsRequest>();
}

void MXKFetchAdHocMentorixInfoCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKFetchMentorixsResultObject>(operation);
  if (!result) return;
  const auto& mentorix = result->currentMentorix();
  if (!mentorix) {
    LSKToolLogError("Error: The teacher daemon knows no ad hoc mentorix.");
    return setExitStatus(1);
  }
  // A missing display name becomes an empty value instead of dropping the entry, so the name has
  // its place in both formats. It also avoids reading an optional that holds nothing.
  const PFValue displayName = mentorix->displayName() ? PFValue(*mentorix->displayName()) : PFValue();
  if (outputJSON_) {
    // Sorted keys make the order independent of the dictionary: "DisplayName" comes before
    // "Identifier" here, while the table below lists the identifier first.
    auto json = mxk_JSONStringWithPrettyPrintingSortKeys(
        PFValue::Dictionary{{"Identifier", PFValue(mentorix->studentIdentifier())}, {"DisplayName", displayName}},
        {.prettyPrinting = true, .sortKeys = true});
    if (!json) {
      LSKToolLogError("Error: The mentorix's information cannot be written as JSON.");
      return setExitStatus(1);
    }
    LSKToolLogText(*json);
    return;
  }
  auto table = LSKTable::parsableTableWithKeyValuePairs(
      {std::make_shared<LSKKeyValuePair>("Identifier", PFValue(mentorix->studentIdentifier())),
       std::make_shared<LSKKeyValuePair>("DisplayName", displayName)});
  LSKToolLogText(table->stringValue());
}

// Looks for an exact "-json" at any position and changes nothing, so it gives its answer from the
// arguments alone, without requestWithArguments having run.
bool MXKFetchAdHocMentorixInfoCommand::argumentsAskForJSON(const LSKToolArgumentList& arguments) const {
  return std::find(arguments.begin(), arguments.end(), "-json") != arguments.end();
}

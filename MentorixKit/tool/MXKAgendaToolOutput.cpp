/*
 * Copies an identifier map into a PFValue dictionary, converts that to JSON and prints the text.
 * When the conversion yields nothing, it logs an error and sets exit status 1 instead of printing.
 */
#include "MentorixKit/tool/MXKAgendaToolOutput.h"

#include "MentorixKit/core/storage/MXKJSONConverter.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

void mxk_printAgendaIdentifierMap(LSKToolCommand& command,
                                  const std::optional<std::map<std::string, std::string>>& identifiers) {
  PFValue::Dictionary dictionary;
  for (const auto& [original, other] : identifiers.value_or(std::map<std::string, std::string>{}))
    dictionary.emplace(original, other);
  auto json = mxk_JSONRepresentation(dictionary);
  if (!json) {
    LSKToolLogError("Error: The agenda identifiers cannot be written as JSON.");
    return command.setExitStatus(1);
  }
  LSKToolLogText(*json);
}

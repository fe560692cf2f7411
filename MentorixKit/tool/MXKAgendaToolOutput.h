#pragma once
// What several agenda commands print: a map of agenda identifiers as JSON
// (pretty printed, keys sorted, slashes not escaped).

#include <map>
#include <optional>
#include <string>

class LSKToolCommand;

// Prints `identifiers` (an absent map as an empty one); a map that cannot
// be written is reported as a failure of `command`.
void mxk_printAgendaIdentifierMap(LSKToolCommand& command,
                                  const std::optional<std::map<std::string, std::string>>& identifiers);

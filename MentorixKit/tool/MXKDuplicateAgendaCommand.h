#pragma once
// "duplicate" ("dup") in the Agendas area: copies the agendas of the given
// identifiers; prints each original's identifier with its copy's, as JSON.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolCommand.h"

class MXKDuplicateAgendaCommand : public MXKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKAgendasToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"duplicate", "dup"}; }
  static std::string commandDescription() { return "Duplicates the agenda with the given identifier"; }
  static std::optional<std::string> help() { return std::string("<agenda-identifier>"); }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};

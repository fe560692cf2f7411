#pragma once
// "create" ("c") in the Agendas area: a new, empty agenda file of the given
// name in the library; prints the new agenda's identifier.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolCommand.h"

class MXKCreateAgendaCommand : public MXKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKAgendasToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"create", "c"}; }
  static std::string commandDescription() { return "Creates an empty agenda file"; }
  static std::optional<std::string> help() { return std::string("<agenda-file-name>"); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};

#pragma once
// "delete" ("dl") in the Agendas area: removes the agendas of the given
// identifiers from the library.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolCommand.h"

class MXKDeleteAgendasCommand : public MXKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKAgendasToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"delete", "dl"}; }
  static std::string commandDescription() { return "Deletes the agenda with the given filename"; }
  static std::optional<std::string> help() { return std::string("<agenda-identifier>..."); }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};

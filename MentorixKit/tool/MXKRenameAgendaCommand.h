/*
 * Describes the rename command through static functions that give its area path, aliases, usage
 * and JSON support, and leaves the real work to one override that builds the request. Its base is
 * MXKToolCommand, so constructing the command also installs the platform primitives.
 */
#pragma once
// "rename" ("rn") in the Agendas area: the agenda's file takes the new name.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolCommand.h"

class MXKRenameAgendaCommand : public MXKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKAgendasToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"rename", "rn"}; }
  static std::string commandDescription() { return "Renames the agenda at the given path to a given name"; }
  static std::optional<std::string> help() { return std::string("<agenda-identifier> <new-file-name>"); }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};

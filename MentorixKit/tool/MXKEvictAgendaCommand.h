#pragma once
// "evict" ("ev") in the Agendas area: removes the local copy of a cloud
// agenda (the first identifier given; the rest are ignored).

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolCommand.h"

class MXKEvictAgendaCommand : public MXKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKAgendasToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"evict", "ev"}; }
  static std::string commandDescription() { return "Evicts the agenda with a matching identifier from Nimbra drive"; }
  static std::optional<std::string> help() { return std::string("<agenda-identifier>"); }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};

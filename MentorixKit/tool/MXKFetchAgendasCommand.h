#pragma once
// "fetch" ("f") in the Agendas area: the agendas of the given identifiers
// (every agenda without any) as JSON, by identifier.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolCommand.h"

class MXKFetchAgendasCommand : public MXKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKAgendasToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"fetch", "f"}; }
  static std::string commandDescription() { return "Fetches the agendas with the given identifiers"; }
  static std::optional<std::string> help() { return std::string("<agenda-identifier> ..."); }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};

#pragma once
// "migrateToCloud" ("mtc") in the Agendas area: moves one local agenda to
// the cloud folder, or with "-all" every agenda that may move; prints each
// former identifier with the agenda's identifier in the cloud, as JSON.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolCommand.h"

class MXKMigrateAgendaToCloudCommand : public MXKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKAgendasToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"migrateToCloud", "mtc"}; }
  static std::string commandDescription() { return "Migrates the agenda with the given identifier to your Nimbra drive"; }
  static std::optional<std::string> help() { return std::string("(<agenda-identifier> | -all)"); }
  static std::optional<std::vector<LSKToolOption>> options() { return {{{"-all"}}}; }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};

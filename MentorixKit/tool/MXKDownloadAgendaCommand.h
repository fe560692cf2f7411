#pragma once
// "download" ("dw") in the Agendas area: downloads a cloud agenda (the
// first identifier given); with "-p" it prints "completed / total" at each
// step of the download.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolCommand.h"

class MXKDownloadAgendaCommand : public MXKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath() { return MXKAgendasToolArea::subareaPath(); }
  static std::vector<std::string> aliases() { return {"download", "dw"}; }
  static std::string commandDescription() { return "Downloads the agenda with a matching identifier from Nimbra drive"; }
  static std::optional<std::string> help() { return std::string("<agenda-identifier> -p"); }
  static std::optional<std::vector<LSKToolOption>> options() { return {{{"-p"}}}; }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }
  static bool handlesProgress() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidProgress(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;

  bool shouldShowProgress() const { return shouldShowProgress_; }

 private:
  bool shouldShowProgress_ = false;
};

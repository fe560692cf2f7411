#pragma once
// "fetchState" ("fs") in the Mentorix area: prints the daemon's state dump
// as JSON (pretty printed, keys sorted), with or without "--json" (which
// makes its errors JSON too, as for every command that prints JSON).

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKFetchMentorixStateCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"fetchState", "fs"}; }
  static std::string commandDescription() { return "Shows the teacher daemon's state as JSON"; }
  static std::optional<std::string> help() { return std::string("[--json]"); }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};

#pragma once
// "fetchState" ("fs") in the Mentorix area: prints the daemon's state dump
// as JSON (pretty printed, keys sorted).

#include <optional>
#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKFetchMentorixStateCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"fetchState", "fs"}; }
  static std::string commandDescription() { return "Fetches mentorixd state"; }
  static std::optional<std::string> help() { return std::nullopt; }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
};

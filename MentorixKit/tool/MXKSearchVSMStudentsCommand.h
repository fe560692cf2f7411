#pragma once
// "searchStudentDirectory" ("ssd") in the school-directory area: every
// student of the directory that the signed-in teacher can see, optionally
// narrowed by a search text (the last argument), read page by page.

#include "MentorixKit/tool/MXKDirectorySearchCommand.h"

class MXKSearchVSMStudentsCommand : public MXKDirectorySearchCommand {
 public:
  static std::vector<std::string> aliases() { return {"searchStudentDirectory", "ssd"}; }
  static std::string commandDescription() { return "Searches the school directory for students"; }
  static std::optional<std::string> help() { return std::string("[--json] [-v] [<searchString>]"); }

  void runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) override;
};

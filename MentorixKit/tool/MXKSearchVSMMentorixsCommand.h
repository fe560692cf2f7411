#pragma once
// "searchMentorixDirectory" ("smd") in the school-directory area: every
// teacher of the directory that the signed-in teacher can see for a course,
// optionally narrowed by a search text, read page by page.

#include "MentorixKit/tool/MXKDirectorySearchCommand.h"

class MXKSearchVSMMentorixsCommand : public MXKDirectorySearchCommand {
 public:
  static std::vector<std::string> aliases() { return {"searchMentorixDirectory", "smd"}; }
  static std::string commandDescription() { return "Searches the school directory for teachers"; }
  static std::optional<std::string> help() { return std::string("<class-identifier> [--json] [-v] [<searchString>]"); }

  // One or two arguments besides the flags: the course (an unparsable one
  // searches without a course) and the search text.
  void prepareWithArguments(const LSKToolArgumentList& arguments) override;
  void runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) override;

 private:
  // The words after the flags: a course and at most one search text; else
  // the run ends with the usage and the answer is nothing.
  std::optional<LSKToolArgumentList> searchWords(const LSKToolArgumentList& arguments);
};

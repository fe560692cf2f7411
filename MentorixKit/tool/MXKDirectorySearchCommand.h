#pragma once
// What the two school-directory searches share: their output flags, plucked
// from the arguments by hand, and the run that walks every page of one
// search, prints the users and ends the tool run (0, or 1 after "Error: …").

#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/catalog/MXKUserDirectory.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKDirectorySearchCommand : public LSKToolCommand {
 public:
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }
  static bool supportsVerboseOutput() { return true; }
  static std::optional<std::vector<std::string>> subcommandPath();

  // The arguments without the first "-json" and the first "-v", with the
  // two answers.
  static LSKToolArgumentList pluckedArgumentsFromArguments(const LSKToolArgumentList& arguments, bool* shouldPrintJSON,
                                                           bool* shouldPrintVerbose);
  // A search text is free, so a search takes any words; a search that
  // needs more checks them here.
  void prepareWithArguments(const LSKToolArgumentList&) override {}

 protected:
  // Searches `directory` for `searchString` (given names sorted first, pages
  // of 100) and ends the run with the result.
  void searchDirectory(const MXKUserDirectoryRef& directory, const std::optional<std::string>& searchString);
};

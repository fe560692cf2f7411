#pragma once
// "updateCourse" ("update", "uc", "u"): a course identifier, then course
// options (at least one with its value). Options left out keep the stored
// values; the location option is ignored and the teachers are not touched.

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/tool/MXKCourseArguments.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKUpdateCourseCommand : public LSKToolCommand {
 public:
  static std::vector<std::string> aliases() { return {"updateCourse", "update", "uc", "u"}; }
  static std::string commandDescription() { return "Changes a class's name, description, colour or picture"; }
  static std::optional<std::string> help();
  static std::optional<std::vector<LSKToolOption>> options() { return MXKCourseArguments::options(); }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
};

#pragma once
// The course options of the create and update commands: "-n" name, "-s"
// subtitle, "-d" description, "-c" background colour word, "-i" mascot
// image name, "-l" location identifier. Each value is read from the kept
// option list when asked; an absent option, or a flag given last, is nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/cli/LSKToolArguments.h"

class MXKCourseArguments : public PFObject {
 public:
  // initWithArguments:
  explicit MXKCourseArguments(LSKToolArgumentList arguments) : mArguments(std::move(arguments)) {}

  // The usage of the course options; create needs the name, update does not.
  static std::string helpText(bool nameRequired);
  // The six options, each with a value.
  static std::vector<LSKToolOption> options();

  // What is wrong with the values, for the refusal of the command: a "-c"
  // word that names no colour, with the colours there are.
  std::optional<std::string> refusal() const;

  // The argument after the first `argumentName`; nothing when it is absent or last.
  std::optional<std::string> valueForNamedArgument(std::string_view argumentName) const;

  std::optional<std::string> courseName() const { return valueForNamedArgument("-n"); }
  std::optional<std::string> courseSubtitle() const { return valueForNamedArgument("-s"); }
  std::optional<std::string> courseDescription() const { return valueForNamedArgument("-d"); }
  // The background whose colour word is the "-c" value in any case; nothing
  // for a word without a background.
  std::optional<std::string> courseBackgroundName() const;
  std::optional<std::string> courseMascotImageName() const { return valueForNamedArgument("-i"); }
  std::optional<std::string> locationIdentifier() const { return valueForNamedArgument("-l"); }

 private:
  const LSKToolArgumentList mArguments;
};

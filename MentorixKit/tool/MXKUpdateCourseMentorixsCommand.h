#pragma once
// "updateCourseMentorixs" ("ucm") in the school-directory area: adds and
// removes teachers of a course. It reads the course's teachers, applies the
// "--add" list, then the "--remove" list (a teacher in both ends up
// removed), drops duplicates and sends the new list; success prints nothing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class KXTOperation;
class LSKTaskClientBackedRequestPerformer;

class MXKUpdateCourseMentorixsCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"updateCourseMentorixs", "ucm"}; }
  static std::string commandDescription() { return "Adds teachers to a school class or removes them"; }
  static std::optional<std::string> help() {
    return std::string(
        "<class-identifier> [--add [teacher-identifier]...] [--remove [teacher-identifier]...]");
  }
  static bool mentorixCommand() { return true; }
  static bool supportsJSON() { return true; }
  static bool supportsVerboseOutput() { return true; }
  static std::optional<std::vector<LSKToolOption>> options() { return {{{"--add"}, {"--remove"}}}; }

  // The arguments of `flag` up to the next flag (lsk_collectArgumentsForFlag).
  static LSKToolArgumentList collectArgumentsForFlagArguments(const std::string& flag, LSKToolArgumentList& arguments);
  // The teachers after the update: `current`, plus `add`, less `remove`,
  // each once.
  static std::vector<std::string> updatedMentorixIdentifiers(const std::vector<std::string>& current,
                                                              const std::vector<std::string>& add,
                                                              const std::vector<std::string>& remove);

  // A first argument that parses as a course identifier; other arguments
  // than the two lists are ignored.
  bool parseArguments(const LSKToolArgumentList& arguments);
  void prepareWithArguments(const LSKToolArgumentList& arguments) override;
  void runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) override;

  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  const std::vector<std::string>& addMentorixIdentifiers() const { return addMentorixIdentifiers_; }
  const std::vector<std::string>& removeMentorixIdentifiers() const { return removeMentorixIdentifiers_; }

 private:
  void send(const std::shared_ptr<KXTTaskRequest>& request,
            void (MXKUpdateCourseMentorixsCommand::*callback)(const std::shared_ptr<KXTOperation>&));
  void fetchCoursesOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void updateOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);

  std::shared_ptr<LSKTaskClientBackedRequestPerformer> requestPerformer_;
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::vector<std::string> addMentorixIdentifiers_;
  std::vector<std::string> removeMentorixIdentifiers_;
};

#pragma once
// "fetch" in the courses area: every course's identifier, one per line;
// "-v" a table of identifier, name and student count ("No classes." on the
// error output when there are none); "--json" the course
// dictionaries under "Courses"; with a course identifier that course's
// dictionary, whatever the flags ("Course not found" and status 1 when the
// daemon does not have it). Three or more arguments, an identifier that
// does not parse or anything left over send nothing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKCourse;

class MXKFetchMentorixCoursesCommand : public LSKToolCommand {
 public:
  static std::optional<std::vector<std::string>> subcommandPath();
  static std::vector<std::string> aliases() { return {"fetch"}; }
  static std::string commandDescription() { return "Lists the teacher's classes"; }
  static std::optional<std::string> help();
  static std::optional<std::vector<LSKToolOption>> options() { return {{{"-json"}, {"-v"}}}; }
  static bool mentorixCommand() { return true; }

  std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments) override;
  void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) override;
  // Its own "-json" (it does not declare supportsJSON).
  bool argumentsAskForJSON(const LSKToolArgumentList& arguments) const override;

  // The first course whose identifier equals `identifier`.
  static std::shared_ptr<MXKCourse> courseWithIdentifierInCourses(const FWFControlGroupIdentifier& identifier,
                                                                  const std::vector<std::shared_ptr<MXKCourse>>& courses);
  // "Identifier", "Name" and "StudentIdentifiers".
  static PFValue::Dictionary dictionaryForCourse(const MXKCourse& course);

  bool shouldOutputJSON() const { return mShouldOutputJSON; }
  bool isVerbose() const { return mVerbose; }
  const FWFControlGroupIdentifierRef& controlGroupIdentifier() const { return mControlGroupIdentifier; }

 private:
  bool mShouldOutputJSON = false;
  bool mVerbose = false;
  FWFControlGroupIdentifierRef mControlGroupIdentifier;
};

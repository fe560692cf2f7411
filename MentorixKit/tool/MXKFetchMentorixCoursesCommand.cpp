/*
 * Requests the full course list from the daemon and does any narrowing to one course on this side,
 * once the answer is in. requestWithArguments parses the words into mShouldOutputJSON, mVerbose
 * and mControlGroupIdentifier, and remoteTaskDidFinish picks the output from those three. The JSON
 * forms share dictionaryForCourse and printJSON, so a single course and an entry of the full list
 * look the same.
 */
#include "MentorixKit/tool/MXKFetchMentorixCoursesCommand.h"

#include <algorithm>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/core/storage/MXKJSONConverter.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolCourseIdentifier.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/cli/LSKTable.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"

LSK_REGISTER_TOOL_COMMAND(MXKFetchMentorixCoursesCommand);

namespace {
// An absent list becomes an empty array, so a reader of the JSON finds an array in either case.
PFValue stringListValue(const std::optional<std::vector<std::string>>& strings) {
  PFValue::Array array;
  if (strings) array.assign(strings->begin(), strings->end());
  return PFValue(std::move(array));
}

// The JSON text, or the failure reported.
void printJSON(LSKToolCommand& command, const PFValue::Dictionary& dictionary) {
  auto json = mxk_JSONStringWithPrettyPrintingSortKeys(dictionary, {.prettyPrinting = true, .sortKeys = true});
  if (!json) {
    LSKToolLogError("Error: The courses cannot be written as JSON.");
    return command.setExitStatus(1);
  }
  LSKToolLogText(*json);
}
}  // namespace

std::optional<std::vector<std::string>> MXKFetchMentorixCoursesCommand::subcommandPath() {
  return MXKCoursesToolArea::subareaPath();
}

std::optional<std::string> MXKFetchMentorixCoursesCommand::help() {
  return std::string(
      "[classIdentifier] [-v | --json]\n"
      "With a class identifier, that class in a parsable form; -v adds each class's name and number of students");
}

std::shared_ptr<KXTTaskRequest> MXKFetchMentorixCoursesCommand::requestWithArguments(const LSKToolArgumentList& arguments) {
  // Counted before the flags are taken out, so a flag uses up one of the two places: an identifier
  // with one flag is the longest form accepted.
  if (arguments.size() >= 3) return refuseArguments("too many arguments");
  LSKToolArgumentList remaining = arguments;
  // The flags go first, so that what is left at the front can be read as the identifier and a bad
  // identifier is already reported in the chosen form.
  if (lsk_removeFlag(remaining, "-json")) {
    mShouldOutputJSON = true;
    setPrintJSON(true);  // errors too
  } else if (lsk_removeFlag(remaining, "-v")) {
    // Only without "-json": with both, "-v" stays and is read as the identifier.
    mVerbose = true;
  }
  if (!remaining.empty()) {
    mControlGroupIdentifier = mxk_courseIdentifierArgument(*this, remaining.front());
    if (!mControlGroupIdentifier) return nullptr;
    remaining.erase(remaining.begin());
  }
  // Reached with a word left when two plain words were given: the first was taken as the
  // identifier, the second is refused here.
  if (!remaining.empty()) return refuseArguments("unexpected argument '" + remaining.front() + "'");
  // No identifiers: the daemon answers every course.
  return std::make_shared<MXKFetchCoursesRequest>();
}

void MXKFetchMentorixCoursesCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOfClass<MXKFetchCoursesResultObject>(operation);
  if (!result) return;
  const auto courses = result->courses().value_or(std::vector<std::shared_ptr<MXKCourse>>{});

  // Tested before the flags, so a named course prints as a dictionary even with "-v" or without
  // "-json".
  if (mControlGroupIdentifier) {
    auto course = courseWithIdentifierInCourses(*mControlGroupIdentifier, courses);
    if (!course) {
      LSKToolLogError("Course not found");
      LSKToolExit(1);
      return;
    }
    return printJSON(*this, dictionaryForCourse(*course));
  }
  // Said on the error output: standard output stays a list of classes for
  // whatever reads it.
  if (courses.empty() && !mShouldOutputJSON) LSKToolLogError("No classes.");
  if (mVerbose) {
    // With no courses the message above is the whole output; a table of headers alone is not
    // printed.
    if (courses.empty()) return;
    std::vector<PFValue> rows(courses.begin(), courses.end());
    auto table = LSKTable::tableWithHeadersKeyPathsObjects(
        {"Course Identifier", "Course Name", "Enrolled Student Count"},
        {"courseIdentifier.stringValue", "courseName", "studentIdentifiers.@count"}, rows);
    LSKToolLogText(table->stringValue());
    return;
  }
  if (mShouldOutputJSON) {
    PFValue::Array dictionaries;
    for (const auto& course : courses) {
      // Null entries are skipped; when nothing remains, "Courses" is still written, as an empty
      // array.
      if (course) dictionaries.emplace_back(dictionaryForCourse(*course));
    }
    return printJSON(*this, PFValue::Dictionary{{"Courses", PFValue(std::move(dictionaries))}});
  }
  // One line per course.
  for (const auto& course : courses)
    if (course && course->courseIdentifier()) LSKToolLog("%@", course->courseIdentifier()->stringValue());
}

bool MXKFetchMentorixCoursesCommand::argumentsAskForJSON(const LSKToolArgumentList& arguments) const {
  // Looks at the raw words and not at mShouldOutputJSON, so the answer does not depend on
  // requestWithArguments having run.
  return std::find(arguments.begin(), arguments.end(), "-json") != arguments.end();
}

std::shared_ptr<MXKCourse> MXKFetchMentorixCoursesCommand::courseWithIdentifierInCourses(
    const FWFControlGroupIdentifier& identifier, const std::vector<std::shared_ptr<MXKCourse>>& courses) {
  for (const auto& course : courses) {
    // Courses that are null or have no identifier cannot match and are passed over; null comes
    // back when no course matches.
    if (course && course->courseIdentifier() && course->courseIdentifier()->isEqual(identifier)) return course;
  }
  return nullptr;
}

PFValue::Dictionary MXKFetchMentorixCoursesCommand::dictionaryForCourse(const MXKCourse& course) {
  return PFValue::Dictionary{
      {"Identifier", course.courseIdentifier() ? PFValue(course.courseIdentifier()->stringValue()) : PFValue()},
      {"Name", course.courseName() ? PFValue(*course.courseName()) : PFValue()},
      {"StudentIdentifiers", stringListValue(course.studentIdentifiers())},
  };
}

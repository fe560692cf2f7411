/*
 * Prints user records in one of three forms and tells the caller whether that worked; only the
 * JSON form can fail. JSON gathers the users into one array and logs it once, while the other two
 * forms log a line per user.
 */
#include "MentorixKit/tool/MXKToolUserList.h"

#include <optional>
#include <string>

#include "MentorixKit/catalog/MXKStudent.h"
#include "platform/lessonarykit/cli/LSKToolJSON.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"

namespace {
// Keeps a missing value visible, so a user without a display name still gets a line of their own.
std::string orNull(const std::optional<std::string>& value) { return value.value_or(LSKToolAbsentValueText); }
}  // namespace

bool mxk_printToolUserList(const std::vector<std::shared_ptr<MXKStudent>>& users, bool printJSON, bool printVerbose) {
  if (printJSON) {
    PFValue::Array array;
    array.reserve(users.size());
    for (const auto& user : users) array.emplace_back(user->dictionaryRepresentation());
    PFErrorRef error;
    auto json = lsk_JSONRepresentationWithPrettyPrintingSortKeys(PFValue(std::move(array)),
                                                                 {.prettyPrinting = true, .sortKeys = true}, &error);
    // Nothing has been printed at this point, so a failure never leaves half a list in the output.
    if (!json) {
      LSKToolLogError("Error: %@", PFVerboseDescription(error, "The users cannot be written as JSON."));
      return false;
    }
    LSKToolLogText(*json);
    return true;
  }
  // An empty list prints nothing here, whereas the JSON form still writes its empty array.
  for (const auto& user : users) {
    if (printVerbose)
      LSKToolLog("%@: givenName=%@, familyName=%@, vorelID=%@", user->studentIdentifier(), orNull(user->givenName()),
             orNull(user->familyName()), orNull(user->vorelID()));
    else
      LSKToolLog("%@", orNull(user->displayName()));
  }
  return true;
}

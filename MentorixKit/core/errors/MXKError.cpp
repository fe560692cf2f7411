/*
 * Builds the library's error and warning objects from a numeric code and an optional user info.
 * Two static tables map a code to an English text and to the user-info keys whose values fill its
 * placeholders. Before any lookup by code, a start-up object registers those texts as localizable
 * strings, and the public constructors then go through makeError, which finds the row, formats it
 * twice (localized and English) and merges the result under the caller's entries. The remaining
 * functions hand codes to the KXT and LSK constructors, or choose a description suited to the
 * platform.
 */
#include "MentorixKit/core/errors/MXKError.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLocalizedStrings.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// One row of a table. The pointers refer to string constants, so a row owns no text and can be
// handed out by address.
struct CodeText {
  long code;
  // Serves as the lookup key for the localized string, as the English text and as the format, so a
  // changed wording also changes the key that translations are found by.
  const char* text;
  // User-info keys in the order of the %@ placeholders in the text. At most three are read by
  // formatWithArguments, and their number must equal the number of placeholders.
  std::vector<const char*> arguments;
};

// The table is a local static, built on the first call, so the registration object below can use
// it during static initialization. Codes must be unique because entryForCode stops at the first
// match; gaps such as 21 or 54 to 99 are allowed and simply yield no text.
const std::vector<CodeText>& errorTable() {
  static const std::vector<CodeText> table = {
      {1, "An unknown error occurred.", {}},
      {2, "The active course does not match the current course.", {}},
      {3, "The student device pair with the given identifier could not be found.", {}},
      {4, "The student device pair is offline.", {}},
      {5, "Not browsing for nearby students.", {}},
      {6, "The provided configuration was invalid.", {}},
      {7, "The course identifier (%@) is not unique.", {MXKInvalidParameterErrorKey}},
      {8, "The student identifier (%@) is not unique.", {MXKInvalidParameterErrorKey}},
      {9, "The device group identifier (%@) is not unique.", {MXKInvalidParameterErrorKey}},
      {10, "A course with the identifier (%@) could not be found.", {MXKIdentifierErrorKey}},
      {11, "A group with the identifier (%@) could not be found.", {MXKIdentifierErrorKey}},
      {12, "The peer is not authorized to connect.", {}},
      {13, "This device is not configured to be a teacher.", {}},
      {14, "No configuration exists.", {}},
      {15, "Already in invitation mode.", {}},
      {16, "Identity certificate not available.", {}},
      {17, "A course is not active.", {}},
      {18, "Operation not available for user.", {}},
      {19, "A student with the identifier (%@) could not be found.", {MXKIdentifierErrorKey}},
      {20, "The link is invalid.", {}},
      {22, "The device is invalid.", {}},
      {23, "The invitation session timed out.", {}},
      {24, "No activity data found.", {}},
      {25, "Lessonary is not supported on Shared Slatex.", {}},
      {26, "The operation is not implemented.", {}},
      {27, "Failed to export a shared link.", {}},
      {28, "The requested certificate does not exist.", {}},
      {29, "The item you are trying to interact with has been disallowed and can not be used.", {}},
      {30, "The given certificate is larger than the required threshold.", {}},
      {31, "Could not create an identity.", {}},
      {32, "The certificate is either expired or not yet valid.", {}},
      {33, "Failed to obtain the private key", {}},
      {34, "Hide operation is only available on Tabrix 13 or Varnix 10.15, or later", {}},
      {35, "Failed to find context provider service", {}},
      {36, "No active invitation session", {}},
      {37, "No active student directory search.", {}},
      {38, "Modifying VSM classes is unsupported on this device.", {}},
      {39, "Could not find the location.", {}},
      {40, "Your device is not connected to the Internet.", {}},
      {41,
       "The object with identifier %@ has an unexpected class. Expected %@, found %@.",
       {MXKIdentifierErrorKey, MXKExpectedClassErrorKey, MXKActualClassErrorKey}},
      {42, "Unexpected value (%@) for key %@.", {MXKUnexpectedValueErrorKey, MXKIdentifierErrorKey}},
      {43, "Cannot find a connected Beamcast device.", {}},
      {44, "The user cancelled the prompt.", {}},
      {45, "The user declined the invitation.", {}},
      {46, "The requested functionality is not available for this mode of Lessonary.", {}},
      {47, "Action requires proximity.", {}},
      {48, "A directory URL is required.", {}},
      {49, "The specified file was not found.", {}},
      {50, "The specified file is missing required resources.", {}},
      {51, "This operation requires the agenda store to be observing descriptors.", {}},
      {52, "Unable to access the bookmark URL.", {}},
      {53, "This operation requires a signed in Nimbra account.", {}},
      {100, "The authorization tokens are expired.", {}},
      {101, "The request is forbidden because the parameters are invalid.", {}},
      {102, "Not authorized to perform request.", {}},
      {103, "The request is malformed.", {}},
      {104, "The server encountered an internal error.", {}},
      {105, "The service is unavailable. Try again later.", {}},
      {106, "The request failed due to a client error.", {}},
      {107, "The request resulted in an unsuccessful HTTP status code (%@).", {MXKHTTPStatusCodeErrorKey}},
      {108, "The server provided an empty response body.", {}},
      {109, "No data was provided for the item with identifier %@.", {MXKIdentifierErrorKey}},
      {150, "The contents of the agenda file are malformed.", {}},
      {151, "A file with the specified name already exists.", {}},
      {152, "There are too many files with the same name.", {}},
      {153, "This version of Lessonary is unable to open the agenda file.", {}},
  };
  return table;
}

// Has no row in errorTable(): makeError stores this text under KXTUnlocalizedKey, while a row
// would fill the two description keys.
constexpr long kNimbraMigrationCode = 154;
constexpr const char* kNimbraMigrationText = "Failed to migrate agendas to Nimbra";

// Warning codes are numbered separately from error codes: 3 means one thing here and another in
// errorTable(), so a lookup must be given the right table.
const std::vector<CodeText>& warningTable() {
  static const std::vector<CodeText> table = {
      {1, "key", {}},
      {2, "key", {}},
      {3, "Locking requires proximity", {}},
  };
  return table;
}

// The English texts are the table's keys and its development-language values.
struct ErrorTextsRegistration {
  // Runs once, when the namespace-scope object below is initialized, and registers each row's text
  // with itself as the value in the string table that makeError later reads.
  ErrorTextsRegistration() {
    for (const auto* table : {&errorTable(), &warningTable()})
      for (const auto& entry : *table) PFRegisterLocalizedStrings("MXKErrors", {{entry.text, entry.text}});
  }
};
const ErrorTextsRegistration registration;

// A linear search. The result points into a static table and so stays valid for the life of the
// program; null means the number has no row, and makeError then adds no description.
const CodeText* entryForCode(const std::vector<CodeText>& table, long code) {
  for (const auto& entry : table)
    if (entry.code == code) return &entry;
  return nullptr;
}

// Fills the placeholders of a text with the user-info values named by `keys`, in that order. For
// code 42 with only UnexpectedValue = 7 given, `values` becomes {7, null, null} and two arguments
// are passed, the second one null.
std::string formatWithArguments(const std::string& text, const std::vector<const char*>& keys,
                                const PFValue::Dictionary* userInfo) {
  // Every slot starts at the shared null value, so a missing user info or key leaves a usable
  // pointer rather than a dangling one.
  std::array<const PFValue*, 3> values{&PFValue::null(), &PFValue::null(), &PFValue::null()};
  for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
    if (!userInfo) continue;
    auto found = userInfo->find(keys[i]);
    if (found != userInfo->end()) values[i] = &found->second;
  }
  // A null stored in the user info is formatted just like a key that is absent.
  auto arg = [&](std::size_t i) { return values[i]->isNull() ? PFFormatArg(nullptr) : PFFormatArg(*values[i]); };
  // The count of keys decides how many arguments are passed, not the count of values found, so a
  // placeholder whose value is missing still has its argument. A text without keys is returned as
  // it is and never read as a format.
  switch (keys.size()) {
    case 0: return text;
    case 1: return PFFormatArgs(text, {arg(0)});
    case 2: return PFFormatArgs(text, {arg(0), arg(1)});
    default: return PFFormatArgs(text, {arg(0), arg(1), arg(2)});
  }
}

// Steps shared by errors and warnings: keep a user info that carries both
// descriptions or belongs to no code; otherwise add the formatted texts where
// the caller gave none.
PFErrorRef makeError(const char* domain, long code, const PFValue::Dictionary* userInfo,
                     const std::vector<CodeText>& table, bool isErrorDomain) {
  // Both descriptions must be present for this shortcut. With only one of them the code goes on,
  // and the merge at the end supplies the other.
  if (userInfo && userInfo->count(PFLocalizedDescriptionKey) && userInfo->count(MXKDescriptionKey))
    return PFError::errorWithDomain(domain, code, *userInfo);

  PFValue::Dictionary texts;
  // The flag limits this case to the error domain; a warning numbered 154 falls through to the
  // table lookup and gets no text.
  if (isErrorDomain && code == kNimbraMigrationCode) {
    texts[KXTUnlocalizedKey] = kNimbraMigrationText;
  } else if (const CodeText* entry = entryForCode(table, code)) {
    // The localized form and the English form receive the same arguments in the same order, so a
    // translation has to suit the order of the row's keys.
    texts[PFLocalizedDescriptionKey] =
        formatWithArguments(PFLocalizedString(entry->text, "MXKErrors"), entry->arguments, userInfo);
    texts[MXKDescriptionKey] = formatWithArguments(entry->text, entry->arguments, userInfo);
  }

  // Works on a copy, so the caller's dictionary is left unchanged.
  PFValue::Dictionary result = userInfo ? *userInfo : PFValue::Dictionary{};
  // try_emplace leaves existing keys alone, so the caller's entries win. If the caller gave only
  // its own localized description for code 5, that one stays and only MXKDescriptionKey is added.
  for (auto& [key, text] : texts) result.try_emplace(key, std::move(text));
  return PFError::errorWithDomain(domain, code, std::move(result));
}

}  // namespace

// Passing null for `userInfo` is allowed: the placeholders are then formatted from nulls.
PFErrorRef MXKErrorWithCodeAndUserInfo(long code, const PFValue::Dictionary* userInfo) {
  return makeError(MXKErrorDomain, code, userInfo, errorTable(), true);
}

PFErrorRef MXKError(long code) { return MXKErrorWithCodeAndUserInfo(code, nullptr); }

PFErrorRef MXKWarningWithCodeAndUserInfo(long code, const PFValue::Dictionary* userInfo) {
  return makeError(MXKWarningDomain, code, userInfo, warningTable(), false);
}

PFErrorRef MXKWarning(long code) { return MXKWarningWithCodeAndUserInfo(code, nullptr); }

// This function and the three after it leave the text to the other framework's constructor; the
// tables above and makeError play no part.
PFErrorRef MXKKXTError(long code) { return KXTErrorWithCodeAndUserInfo(code); }

PFErrorRef MXKLSKError(long code) { return LSKErrorWithCodeAndUserInfo(code); }

PFErrorRef MXKLSKErrorAndUserInfo(long code, const PFValue::Dictionary& userInfo) {
  return LSKErrorWithCodeAndUserInfo(code, userInfo);
}

PFErrorRef MXKInvalidParameter(const std::string& parameterName) {
  return LSKErrorWithCodeAndUserInfo(LSKErrorInvalidParameter, {{kLSKInvalidParameterErrorKey, parameterName}});
}

// Gives an empty string for no error. Only the one LSK connection error is replaced; other errors
// keep their own description.
std::string MXKPlatformLocalizedErrorDescription(const PFErrorRef& error) {
  if (!error) return {};
  if (error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorNotConnectedToInternet)) {
    auto platform = MXK::P()->platform();
    // Without a platform object the second text is chosen, the same as for a platform that is not
    // Tabrix.
    return MXKBridgedLocalizedString(platform && platform->isTabrix()
                                         ? "Your Slatex is not connected to the Internet."
                                         : "Your Deskon is not connected to the Internet.");
  }
  return error->localizedDescription();
}

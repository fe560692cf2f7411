/*
 * Resolves a text in two steps: a selector name is mapped to a table key, and the key is looked up
 * in the localized table. "lockNoun" becomes "LOCK_NOUN", which reads "Lock" in English. A new
 * text needs a row in both the table and the selector map, plus its accessor.
 */
#include "MentorixKit/client/MXKNonStrscanStrings.h"

#include <map>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLocalizedString.h"

// Noun and verb share their English wording but keep separate keys, so a translation can use
// different words for them.
PF_LOCALIZED_TABLE("NonStrscan", {
    {"ACCEPT_STUDENT_REQUEST_TO_UNENROLL_FROM_CLASS_BUTTON_TITLE", "Accept"},
    {"REMOVE_GROUP_BUTTON_TITLE", "Remove Group"},
    {"REMOVE_EXPIRED_STUDENTS_FROM_CLASS_BUTTON_TITLE", "Remove Expired Students"},
    {"REMOVE_STUDENTS_FROM_CLASS_BUTTON_TITLE", "Remove Students"},
    {"DISCONNECT_STUDENTS_FROM_CLASS_BUTTON_TITLE", "Disconnect Students"},
    {"LOCK_NOUN", "Lock"},
    {"LOCK_VERB", "Lock"},
    {"LOCK_EXECUTABLE_VERB", "Lock"},
    {"UNLOCK_NOUN", "Unlock"},
    {"UNLOCK_VERB", "Unlock"},
    {"UNLOCK_EXECUTABLE_VERB", "Unlock"},
});

const MXKNonStrscanStrings& MXKNonStrscanStrings::strings() {
  // Built on first use and never deleted, so references to it stay valid until the process ends.
  static const auto* shared = new MXKNonStrscanStrings;
  return *shared;
}

std::string MXKNonStrscanStrings::keyForSelector(std::string_view selector) {
  // std::less<> lets find compare a string_view directly, without building a std::string for each
  // lookup.
  static const auto* keys = new std::map<std::string, std::string, std::less<>>{
      {"acceptStudentRequestToUnenrollFromClassButtonTitle", "ACCEPT_STUDENT_REQUEST_TO_UNENROLL_FROM_CLASS_BUTTON_TITLE"},
      {"removeGroupButtonTitle", "REMOVE_GROUP_BUTTON_TITLE"},
      {"removeExpiredStudentsFromClassButtonTitle", "REMOVE_EXPIRED_STUDENTS_FROM_CLASS_BUTTON_TITLE"},
      {"removeStudentsFromClassButtonTitle", "REMOVE_STUDENTS_FROM_CLASS_BUTTON_TITLE"},
      {"disconnectStudentsFromClassButtonTitle", "DISCONNECT_STUDENTS_FROM_CLASS_BUTTON_TITLE"},
      {"lockNoun", "LOCK_NOUN"},
      {"lockVerb", "LOCK_VERB"},
      {"lockExecutableVerb", "LOCK_EXECUTABLE_VERB"},
      {"unlockNoun", "UNLOCK_NOUN"},
      {"unlockVerb", "UNLOCK_VERB"},
      {"unlockExecutableVerb", "UNLOCK_EXECUTABLE_VERB"},
  };
  auto found = keys->find(selector);
  // Checked before the entry is read, because end() has no value to return.
  PF_ASSERT(found != keys->end(), "Unknown selector “%@”", selector);
  return found->second;
}

std::string MXKNonStrscanStrings::stringForSelector(std::string_view selector) const {
  return stringForKey(keyForSelector(selector));
}

std::string MXKNonStrscanStrings::stringForKey(std::string_view key) const {
  return PFLocalizedString(key, "NonStrscan", "");
}

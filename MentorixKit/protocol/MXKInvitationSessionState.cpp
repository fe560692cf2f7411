/*
 * Moves an invitation session's state to and from a keyed archive and a dictionary, each with its
 * own keys. Both writers put in all three fields, even at their defaults, while both readers
 * accept missing ones and fall back to not complete, no students and 0. The readers share the
 * helpers for counts and string lists, so a value is filtered by the same rules whichever form it
 * came from.
 */
#include "MentorixKit/protocol/MXKInvitationSessionState.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKInvitationSessionState, PFObject);

namespace {
constexpr const char* kInvitationStateCompleteKey = "isSessionComplete";
constexpr const char* kInvitationStateStudentsKey = "studentIdentifiers";
constexpr const char* kInvitationStateDictionaryCompleteKey = "IsSessionComplete";
// The dictionary form's key is spelled this way by its readers.
constexpr const char* kInvitationStateDictionaryStudentsKey = "StudentIdenfiers";
constexpr const char* kInvitationStateRefusedKey = "refusedAnswerCount";
constexpr const char* kInvitationStateDictionaryRefusedKey = "RefusedAnswerCount";

// A count from outside: a negative or absurd number is read as none.
std::int64_t invitationStateCount(const std::optional<std::int64_t>& count) {
  // Absent and negative counts become 0 and others pass unchanged: -3 gives 0, 7 gives 7.
  return count && *count >= 0 ? *count : 0;
}

// Keeps the order and the duplicates of the strings and skips other elements, so "a", 5, "b" gives
// "a", "b".
std::vector<std::string> invitationStateStrings(const PFValue::Array& array) {
  std::vector<std::string> strings;
  for (const auto& element : array)
    if (const std::string* text = element.stringValue()) strings.push_back(*text);
  return strings;
}
}  // namespace

MXKInvitationSessionState::MXKInvitationSessionState(PFCoder& coder)
    : sessionComplete_(coder.decodeNumberForKey(kInvitationStateCompleteKey).boolValue().value_or(false)) {
  // Only strings are allowed as elements of the archived array. With no array the list stays
  // empty.
  if (auto array = coder.decodeArrayOfClasses({PFStringClassName}, kInvitationStateStudentsKey))
    studentIdentifiers_ = invitationStateStrings(*array);
  // An archive without this key gives no integer here, which the helper turns into 0.
  refusedAnswerCount_ = invitationStateCount(coder.decodeNumberForKey(kInvitationStateRefusedKey).integerValue());
}

void MXKInvitationSessionState::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(PFValue(sessionComplete_), kInvitationStateCompleteKey);
  PFValue::Array students;
  // Each identifier is wrapped as a value of its own, since the array holds PFValue elements and
  // not plain strings.
  for (const auto& identifier : studentIdentifiers_) students.emplace_back(identifier);
  coder.encodeValue(PFValue(std::move(students)), kInvitationStateStudentsKey);
  coder.encodeValue(PFValue(refusedAnswerCount_), kInvitationStateRefusedKey);
}

PFValue::Dictionary MXKInvitationSessionState::dictionaryRepresentation() const {
  PFValue::Array students;
  for (const auto& identifier : studentIdentifiers_) students.emplace_back(identifier);
  return {{kInvitationStateDictionaryCompleteKey, PFValue(sessionComplete_)},
          {kInvitationStateDictionaryStudentsKey, PFValue(std::move(students))},
          {kInvitationStateDictionaryRefusedKey, PFValue(refusedAnswerCount_)}};
}

// Returns a state for any dictionary. Each entry is read on its own, so one of the wrong kind
// leaves its field at the default without affecting the others.
std::shared_ptr<MXKInvitationSessionState> MXKInvitationSessionState::instanceFromDictionary(
    const PFValue::Dictionary& dictionary) {
  auto state = std::make_shared<MXKInvitationSessionState>();
  if (auto it = dictionary.find(kInvitationStateDictionaryCompleteKey); it != dictionary.end())
    state->sessionComplete_ = it->second.boolValue().value_or(false);
  if (auto it = dictionary.find(kInvitationStateDictionaryStudentsKey); it != dictionary.end())
    if (const auto* array = it->second.arrayValue()) state->studentIdentifiers_ = invitationStateStrings(*array);
  if (auto it = dictionary.find(kInvitationStateDictionaryRefusedKey); it != dictionary.end())
    state->refusedAnswerCount_ = invitationStateCount(it->second.integerValue());
  return state;
}

// The student lists are compared in order, so the same students enrolled in another order make the
// states unequal. The class name check keeps a subclass instance from equalling a plain state.
bool MXKInvitationSessionState::isEqual(const PFObject& other) const {
  const auto* state = dynamic_cast<const MXKInvitationSessionState*>(&other);
  return state && state->className() == className() && state->sessionComplete_ == sessionComplete_ &&
         state->studentIdentifiers_ == studentIdentifiers_ && state->refusedAnswerCount_ == refusedAnswerCount_;
}

// Gives the number of students, not their identifiers.
std::string MXKInvitationSessionState::description() const {
  return PFFormat("<%@: %p> (complete: %@, students: %ld, refused answers: %ld)", className(),
                  static_cast<const void*>(this), sessionComplete_ ? "YES" : "NO",
                  static_cast<long>(studentIdentifiers_.size()), static_cast<long>(refusedAnswerCount_));
}

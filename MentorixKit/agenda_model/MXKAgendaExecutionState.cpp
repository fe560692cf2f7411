/*
 * Couples an executable item with a pause flag and an elapsed time, and carries them as a keyed
 * archive or as a dictionary. The dictionary path returns nothing unless all three parts are there
 * and valid; the archive path refuses a bad elapsed time but accepts a missing one. The
 * constructors that take values store them unchecked, so isComplete is what tells whether a state
 * can be run. The elapsed time is checked for its own range only and is not compared with the
 * item's duration.
 */
#include "MentorixKit/agenda_model/MXKAgendaExecutionState.h"

#include <typeinfo>

#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKDictionaryCodableObject.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFieldCoding.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKAgendaExecutionState, PFObject);

// These are the archive keys. The constants below belong to the dictionary form, which names the
// item and the flag differently, so one form cannot be read as the other.
PF_FIELD_LIST_DEFINE(MXKAgendaExecutionState, PFOmitAbsent, PF_FIELD(executingItem), PF_FIELD(timeElapsed),
                     PF_FIELD_KEY("suspended", suspended_))

namespace {
constexpr const char* kExecutionStateItemKey = "item";
constexpr const char* kExecutionStateIsSuspendedKey = "isSuspended";
constexpr const char* kExecutionStateTimeElapsedKey = "timeElapsed";

// Unlike executableItemFromAgendaItem, this asserts instead of returning nothing: the caller must
// already know that the item has a timer. Only a missing duration is caught here; the range is
// left to isComplete.
MXKAgendaExecutableItemRef executingItemOfAgendaItem(const MXKAgendaItem& agendaItem) {
  PF_ASSERT(!agendaItem.duration().isNull(), "Invalid parameter not satisfying: %@", "agendaItem.duration != nil");
  auto duration = agendaItem.duration().realValue().value_or(0.0);
  return std::make_shared<MXKAgendaExecutableItem>(agendaItem.identifier(), agendaItem.title(), duration,
                                                   agendaItem.endingBehavior());
}
}  // namespace

MXKAgendaExecutionState::MXKAgendaExecutionState(const MXKAgendaItem& agendaItem, bool isSuspended, double timeElapsed)
    : MXKAgendaExecutionState(executingItemOfAgendaItem(agendaItem), isSuspended, timeElapsed) {}

MXKAgendaExecutionState::MXKAgendaExecutionState(PFCoder& coder) {
  PFDecodeFields(coder, *this);
  if (timeElapsed_ && !MXKIsValidAgendaTimeInterval(*timeElapsed_))
    PFFieldFailMalformed(coder, kExecutionStateTimeElapsedKey, "an elapsed time that is negative or not finite");
}

void MXKAgendaExecutionState::encodeWithCoder(PFCoder& coder) const { PFEncodeFields(coder, *this); }

std::shared_ptr<const MXKAgendaExecutionState> MXKAgendaExecutionState::instanceFromDictionary(
    const PFValue::Dictionary& dictionary) {
  const PFValue::Dictionary* itemForm = MXKDictionaryDictionary(dictionary, kExecutionStateItemKey);
  // A missing item, one of the wrong type and one whose own form does not read all end up as null,
  // so a single test below covers them.
  auto item = itemForm ? MXKAgendaExecutableItem::instanceFromDictionary(*itemForm) : nullptr;
  auto suspended = MXKDictionaryBool(dictionary, kExecutionStateIsSuspendedKey);
  auto found = dictionary.find(kExecutionStateTimeElapsedKey);
  std::optional<double> elapsed;
  if (found != dictionary.end() && found->second.isNumber()) elapsed = found->second.realValue();
  if (!item || !suspended || !elapsed || !MXKIsValidAgendaTimeInterval(*elapsed)) return nullptr;
  return std::make_shared<MXKAgendaExecutionState>(std::move(item), *suspended, *elapsed);
}

PFValue::Dictionary MXKAgendaExecutionState::dictionaryRepresentation() const {
  PFValue::Dictionary dictionary;
  if (executingItem_) dictionary.emplace(kExecutionStateItemKey, executingItem_->dictionaryRepresentation());
  // The flag is written in every case, the item and the time only when present. Without either of
  // those two, instanceFromDictionary does not read the result back.
  dictionary.emplace(kExecutionStateIsSuspendedKey, suspended_);
  if (timeElapsed_) dictionary.emplace(kExecutionStateTimeElapsedKey, *timeElapsed_);
  return dictionary;
}

std::optional<std::string> MXKAgendaExecutionState::executingItemIdentifier() const {
  // Empty both when there is no item and when the item has no identifier; a caller that must tell
  // them apart has to look at executingItem.
  return executingItem_ ? executingItem_->identifier() : std::nullopt;
}

bool MXKAgendaExecutionState::isComplete() const {
  return executingItem_ && executingItem_->isComplete() && timeElapsed_ && MXKIsValidAgendaTimeInterval(*timeElapsed_);
}

bool MXKAgendaExecutionState::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (typeid(other) != typeid(*this)) return false;
  // The elapsed time counts, so two states of the same item at 10 and 11 seconds are unequal.
  return PFFieldsEqual(*this, static_cast<const MXKAgendaExecutionState&>(other));
}

std::size_t MXKAgendaExecutionState::hash() const { return PFFieldsHash(*this); }

std::string MXKAgendaExecutionState::description() const {
  // Only the item's identifier is printed, so states that print alike can still differ, for
  // instance in the item's duration.
  auto identifier = executingItemIdentifier();
  return MXKModelDescription(className(), {{"executingItemIdentifier", identifier ? *identifier : "(null)"},
                                           {"suspended", suspended_ ? "1" : "0"},
                                           {"timeElapsed", timeElapsed_ ? PFFormat("%@", PFValue(*timeElapsed_)) : "(null)"}});
}

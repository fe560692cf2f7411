/*
 * Carries an action of an unrecognised kind as a raw dictionary, so it can be copied, archived and
 * compared without being understood. Reading asks for nothing but an identifier. The dictionary
 * then travels with the action through copies and archives, and equality and hash take in the
 * whole of it.
 */
#include "MentorixKit/agenda_model/MXKUnknownAgendaAction.h"

#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(MXKUnknownAgendaAction, MXKAgendaAction);

MXKUnknownAgendaAction::MXKUnknownAgendaAction(std::string identifier) : MXKAgendaAction(std::move(identifier)) {}

MXKUnknownAgendaAction::MXKUnknownAgendaAction(std::string identifier, PFValue::Dictionary encodedDictionary)
    : MXKAgendaAction(std::move(identifier)), encodedDictionary_(std::move(encodedDictionary)) {}

MXKUnknownAgendaAction::MXKUnknownAgendaAction(const MXKUnknownAgendaAction& action)
    : MXKAgendaAction(action), encodedDictionary_(action.encodedDictionary_) {}

// Only plain value and error classes are accepted inside the dictionary. If it cannot be decoded,
// the action gets an empty one and dictionaryValue is empty too.
MXKUnknownAgendaAction::MXKUnknownAgendaAction(PFCoder& coder)
    : MXKAgendaAction(coder),
      encodedDictionary_(coder.decodeDictionaryOfClasses(PFPlainValueAndErrorClasses(),
                                                         MXKUnknownAgendaActionEncodedDictionaryKey)
                             .value_or(PFValue::Dictionary{})) {}

std::shared_ptr<MXKUnknownAgendaAction> MXKUnknownAgendaAction::initWithDictionary(
    const PFValue::Dictionary& dictionary) {
  // The only requirement: even the kind number is not looked at here.
  auto* identifier = identifierInDictionary(dictionary);
  if (!identifier) return nullptr;
  auto action = std::make_shared<MXKUnknownAgendaAction>(*identifier, dictionary);
  action->setCachedDictionary(dictionary);
  return action;
}

std::shared_ptr<MXKAgendaAction> MXKUnknownAgendaAction::copy() const {
  return std::make_shared<MXKUnknownAgendaAction>(*this);
}

void MXKUnknownAgendaAction::encodeWithCoder(PFCoder& coder) const {
  MXKAgendaAction::encodeWithCoder(coder);
  coder.encodeValue(PFValue(encodedDictionary_), MXKUnknownAgendaActionEncodedDictionaryKey);
}

// A difference under any key makes two actions unequal, because the meaning of the keys is
// unknown.
bool MXKUnknownAgendaAction::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (!MXKAgendaAction::isEqual(other)) return false;
  auto* action = dynamic_cast<const MXKUnknownAgendaAction*>(&other);
  return action && encodedDictionary_ == action->encodedDictionary_;
}

// Covers the whole dictionary, in line with isEqual.
std::size_t MXKUnknownAgendaAction::hash() const {
  return MXKHashString(identifier()) ^ PFValue(encodedDictionary_).hash();
}

std::string MXKUnknownAgendaAction::description() const {
  return MXKModelDescription(className(),
                             {{"identifier", identifier()}, {"encodedDictionary", PFValue(encodedDictionary_).description()}});
}

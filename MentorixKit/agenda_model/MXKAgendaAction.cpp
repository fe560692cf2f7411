/*
 * Holds what the action kinds share: the identifier, the dictionary and archive forms, comparison,
 * hashing and the description text. The kind number is not stored here; it is asked from the
 * virtual actionType wherever it is needed, so a subclass fixes it by its override. Subclasses
 * extend the description through descriptionProperties.
 */
#include "MentorixKit/agenda_model/MXKAgendaAction.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFUUID.h"

PF_REGISTER_ABSTRACT_CLASS(MXKAgendaAction, MXKDictionaryCodableObject);

MXKAgendaAction::MXKAgendaAction() : identifier_(PFUUID::UUID().UUIDString()) {}

MXKAgendaAction::MXKAgendaAction(std::string identifier) : identifier_(std::move(identifier)) {}

MXKAgendaAction::MXKAgendaAction(PFValue::Dictionary dictionary, std::string identifier)
    : MXKDictionaryCodableObject(std::move(dictionary)), identifier_(std::move(identifier)) {}

// An archive without an identifier gives an empty string, not a fresh UUID as the default
// constructor would.
MXKAgendaAction::MXKAgendaAction(PFCoder& coder)
    : identifier_(coder.decodeStringForKey(MXKAgendaActionIdentifierKey).value_or("")) {}

MXKAgendaAction::MXKAgendaAction(const MXKAgendaAction& action)
    : MXKDictionaryCodableObject(), identifier_(action.identifier_) {
  mergeDictionaryWithDictionaryFromObject(action);
}

const std::string* MXKAgendaAction::identifierInDictionary(const PFValue::Dictionary& dictionary) {
  return MXKDictionaryString(dictionary, MXKAgendaActionIdentifierKey);
}

PFValue::Dictionary MXKAgendaAction::dictionaryValue() const {
  auto dictionary = MXKDictionaryCodableObject::dictionaryValue();
  // Laid over the retained dictionary last, so the object's own identifier and kind win over older
  // values under the same keys.
  dictionary.insert_or_assign(MXKAgendaActionIdentifierKey, identifier_);
  dictionary.insert_or_assign(MXKAgendaActionTypeKey, PFValue(actionType()));
  return dictionary;
}

std::shared_ptr<const MXKAgendaAction> MXKAgendaAction::actionByReplacingAssetWithAsset(
    const std::shared_ptr<const MXKAgendaAsset>&, const std::shared_ptr<const MXKAgendaAsset>&) const {
  // Both assets are ignored here. A kind that holds assets must override this, or its assets stay
  // as they were.
  return sharedAs<MXKAgendaAction>();
}

void MXKAgendaAction::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(identifier_, MXKAgendaActionIdentifierKey);
}

bool MXKAgendaAction::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (!isKindEitherDirection(other)) return false;
  auto* action = dynamic_cast<const MXKAgendaAction*>(&other);
  // Only the identifier and the kind number count here; properties that a subclass adds are not
  // compared at this level.
  return action && identifier_ == action->identifier_ && actionType() == action->actionType();
}

std::size_t MXKAgendaAction::hash() const {
  // Built from the same two values that isEqual compares, so equal actions hash alike. A change to
  // one needs the same change to the other.
  return MXKHashString(identifier_) ^ std::hash<std::uint64_t>()(actionType());
}

std::string MXKAgendaAction::description() const {
  std::vector<std::pair<std::string, std::string>> properties{{"identifier", identifier_},
                                                             {"actionType", std::to_string(actionType())}};
  for (auto& property : descriptionProperties()) properties.push_back(std::move(property));
  return MXKModelDescription(className(), properties);
}

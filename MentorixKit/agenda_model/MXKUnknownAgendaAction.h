#pragma once
// An action of a kind this version does not know (kind 0, 9, or 12 and up).
// It keeps the whole dictionary it was read from and writes exactly that
// back; unlike the other model values it also archives that dictionary, so
// the action crosses between app and daemon unchanged. Its actionType is 0
// whatever the dictionary says.

#include <memory>
#include <string>

#include "MentorixKit/agenda_model/MXKAgendaAction.h"

inline constexpr const char* MXKUnknownAgendaActionEncodedDictionaryKey = "encodedDictionary";

class MXKUnknownAgendaAction : public MXKAgendaAction {
 public:
  // Made in code: the empty dictionary.
  explicit MXKUnknownAgendaAction(std::string identifier);
  MXKUnknownAgendaAction(std::string identifier, PFValue::Dictionary encodedDictionary);
  // Copy initialiser.
  explicit MXKUnknownAgendaAction(const MXKUnknownAgendaAction& action);
  explicit MXKUnknownAgendaAction(PFCoder& coder);

  // Refuses a dictionary without a string "identifier".
  static std::shared_ptr<MXKUnknownAgendaAction> initWithDictionary(const PFValue::Dictionary& dictionary);

  const PFValue::Dictionary& encodedDictionary() const { return encodedDictionary_; }
  std::uint64_t actionType() const override { return MXKAgendaActionTypeUnknown; }
  // The encoded dictionary itself.
  PFValue::Dictionary dictionaryValue() const override { return encodedDictionary_; }

  std::shared_ptr<MXKAgendaAction> copy() const override;
  // There is no mutable twin: a plain copy.
  std::shared_ptr<MXKAgendaAction> mutableCopy() const override { return copy(); }

  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  PFValue::Dictionary encodedDictionary_;
};

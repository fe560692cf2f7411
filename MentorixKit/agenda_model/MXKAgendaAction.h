#pragma once
// What every agenda action has: an identifier and a kind number
// (`MXKAgendaActionType`), the dictionary keys "identifier" and "actionType",
// and the factory that turns an action dictionary into an object of its kind.
// A kind this version does not know becomes an MXKUnknownAgendaAction, which
// writes its dictionary back unchanged, so a newer file survives an older editor.
//
// The class is abstract: only the kinds are ever made. Copies of the
// immutable kinds are new objects that carry the retained dictionary; every
// kind has a mutable twin that mutableCopy answers.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/agenda_model/MXKDictionaryCodableObject.h"

class MXKAgendaAsset;

enum MXKAgendaActionType : std::uint64_t {
  MXKAgendaActionTypeUnknown = 0,
  MXKAgendaActionTypeConnect = 1,
  MXKAgendaActionTypeDisconnect = 2,
  MXKAgendaActionTypeOpenApp = 3,
  MXKAgendaActionTypeNavigate = 4,
  MXKAgendaActionTypeLock = 5,
  MXKAgendaActionTypeUnlock = 6,
  MXKAgendaActionTypeMute = 7,
  MXKAgendaActionTypeHide = 8,
  MXKAgendaActionTypeBeamcast = 10,
  MXKAgendaActionTypeShare = 11,
};

inline constexpr const char* MXKAgendaActionIdentifierKey = "identifier";
inline constexpr const char* MXKAgendaActionTypeKey = "actionType";

class MXKAgendaAction : public MXKDictionaryCodableObject {
 public:
  // An action of the right kind, or nothing when "actionType" is not a
  // number or the kind's reader refuses the dictionary.
  static std::shared_ptr<MXKAgendaAction> actionWithDictionary(const PFValue::Dictionary& dictionary);

  const std::string& identifier() const { return identifier_; }
  virtual std::uint64_t actionType() const = 0;
  // Connect and disconnect apply only to classes the school directory manages.
  virtual bool isExclusiveToVSM() const { return false; }

  // The retained dictionary with "identifier" and "actionType" laid over it.
  PFValue::Dictionary dictionaryValue() const override;

  // The action with every asset equal to `oldAsset` replaced; kinds without
  // assets answer themselves.
  virtual std::shared_ptr<const MXKAgendaAction> actionByReplacingAssetWithAsset(
      const std::shared_ptr<const MXKAgendaAsset>& oldAsset, const std::shared_ptr<const MXKAgendaAsset>& newAsset) const;

  // The kind's immutable class and its mutable twin.
  virtual std::shared_ptr<MXKAgendaAction> copy() const = 0;
  virtual std::shared_ptr<MXKAgendaAction> mutableCopy() const = 0;

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;
  // Same object, or kind either direction with equal identifier and actionType.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 protected:
  // A fresh UUID text as identifier.
  MXKAgendaAction();
  explicit MXKAgendaAction(std::string identifier);
  // The base reader: the whole dictionary is retained.
  MXKAgendaAction(PFValue::Dictionary dictionary, std::string identifier);
  explicit MXKAgendaAction(PFCoder& coder);
  // Copy initialiser: the identifier and the retained dictionary.
  MXKAgendaAction(const MXKAgendaAction& action);

  // The "identifier" string of an action dictionary, or nothing.
  static const std::string* identifierInDictionary(const PFValue::Dictionary& dictionary);
  // The kind's own properties for the description, after identifier and actionType.
  virtual std::vector<std::pair<std::string, std::string>> descriptionProperties() const { return {}; }

 private:
  std::string identifier_;
};

using MXKAgendaActionRef = std::shared_ptr<const MXKAgendaAction>;

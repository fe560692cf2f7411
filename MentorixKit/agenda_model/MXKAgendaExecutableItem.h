#pragma once
// One timed agenda item reduced to what a timer needs: the item's
// identifier, its title as name, its duration in seconds and what happens
// when the timer ends (MXKAgendaItemEndingBehavior; other values are carried
// unchanged). Immutable; a copy is the object itself.
//
// Archive keys "identifier", "name", "duration", "endingBehavior"; the same
// keys in the dictionary form. A missing archive key leaves the field absent
// (ending behaviour 0); a duration that is not a finite number of seconds at
// least 0 fails the decode, and makes the dictionary form unreadable.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/protocol/MXKDictionaryFormattable.h"
#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"

class MXKAgendaItem;

class MXKAgendaExecutableItem : public PFObject, public MXKDictionaryFormattable {
 public:
  MXKAgendaExecutableItem() = default;
  MXKAgendaExecutableItem(std::string identifier, std::string name, double duration, std::uint64_t endingBehavior);
  // From an agenda item with a timer (identifier, title, duration, ending
  // behaviour); nothing for one without a timer or with a duration that is
  // not a finite number of seconds at least 0.
  static std::shared_ptr<const MXKAgendaExecutableItem> executableItemFromAgendaItem(const MXKAgendaItem& item);
  explicit MXKAgendaExecutableItem(PFCoder& coder);
  void encodeWithCoder(PFCoder& coder) const override;
  PF_FIELD_LIST()

  // Nothing unless "identifier" and "name" are strings and "duration" and
  // "endingBehavior" numbers (the duration finite and at least 0).
  static std::shared_ptr<const MXKAgendaExecutableItem> instanceFromDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryRepresentation() const override;

  const std::optional<std::string>& identifier() const { return identifier_; }
  const std::optional<std::string>& name() const { return name_; }
  const std::optional<double>& duration() const { return duration_; }
  std::uint64_t endingBehavior() const { return endingBehavior_; }
  // Whether every field is there and the duration can run as a timer: what
  // an item from outside must be before it is run.
  bool isComplete() const;

  std::shared_ptr<const MXKAgendaExecutableItem> copy() const { return sharedAs<MXKAgendaExecutableItem>(); }

  bool supportsSecureCoding() const override { return true; }
  // Exactly the same class and equal fields.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  // "<MXKAgendaExecutableItem: identifier=…, name=…, duration=…, endingBehavior=…>".
  std::string description() const override;

 private:
  std::optional<std::string> identifier_;
  std::optional<std::string> name_;
  std::optional<double> duration_;
  std::uint64_t endingBehavior_ = 0;
};

using MXKAgendaExecutableItemRef = std::shared_ptr<const MXKAgendaExecutableItem>;

// Whether `seconds` can be a duration or an elapsed time: finite and not negative.
inline bool MXKIsValidAgendaTimeInterval(double seconds) { return std::isfinite(seconds) && seconds >= 0; }

#pragma once
// Where a running agenda stands: the item whose timer runs or is paused,
// whether it is paused, and how much of its duration has run. Immutable; a
// copy is the object itself.
//
// Archive keys "executingItem", "timeElapsed", "suspended" (a missing key
// leaves the field absent, not suspended); an elapsed time that is negative
// or not finite fails the decode. The dictionary form, with which the
// daemon hands a state back inside an error, has the keys "item" (the
// item's dictionary form), "isSuspended" and "timeElapsed".

#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/agenda_model/MXKAgendaExecutableItem.h"
#include "MentorixKit/protocol/MXKDictionaryFormattable.h"
#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"

class MXKAgendaItem;

class MXKAgendaExecutionState : public PFObject, public MXKDictionaryFormattable {
 public:
  MXKAgendaExecutionState() = default;
  // The agenda item must have a timer (fatal otherwise).
  MXKAgendaExecutionState(const MXKAgendaItem& agendaItem, bool isSuspended, double timeElapsed);
  MXKAgendaExecutionState(MXKAgendaExecutableItemRef item, bool isSuspended, double timeElapsed)
      : executingItem_(std::move(item)), timeElapsed_(timeElapsed), suspended_(isSuspended) {}
  explicit MXKAgendaExecutionState(PFCoder& coder);
  void encodeWithCoder(PFCoder& coder) const override;
  PF_FIELD_LIST()

  // Nothing unless "item" is an item's dictionary form and "isSuspended" and
  // "timeElapsed" are numbers (the elapsed time finite and at least 0).
  static std::shared_ptr<const MXKAgendaExecutionState> instanceFromDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryRepresentation() const override;

  const MXKAgendaExecutableItemRef& executingItem() const { return executingItem_; }
  std::optional<std::string> executingItemIdentifier() const;
  const std::optional<double>& timeElapsed() const { return timeElapsed_; }
  bool isSuspended() const { return suspended_; }
  // Whether the item is complete and the elapsed time there and valid: what
  // a state from outside must be before it is run.
  bool isComplete() const;

  std::shared_ptr<const MXKAgendaExecutionState> copy() const { return sharedAs<MXKAgendaExecutionState>(); }

  bool supportsSecureCoding() const override { return true; }
  // Exactly the same class; equal item, suspension and elapsed time.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  // "<MXKAgendaExecutionState: executingItemIdentifier=…, suspended=…, timeElapsed=…>".
  std::string description() const override;

 private:
  MXKAgendaExecutableItemRef executingItem_;
  std::optional<double> timeElapsed_;
  bool suspended_ = false;
};

using MXKAgendaExecutionStateRef = std::shared_ptr<const MXKAgendaExecutionState>;

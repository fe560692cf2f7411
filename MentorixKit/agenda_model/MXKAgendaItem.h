#pragma once
// One step of a lesson plan: a title, an optional timer (duration in seconds,
// any number), whether the lesson moves on by itself when the timer ends,
// what happens then (MXKAgendaItemEndingBehavior), notes for the teacher and
// the actions the step performs. Immutable; MXKMutableAgendaItem edits every
// field but the identifier.
//
// Dictionary keys: "identifier", "title", "autoAdvance", "endingBehavior",
// "notes" (the plain text) and "actions" are required, "duration" is taken
// when it is a number and left out of the written form when absent. Refused
// actions are dropped; actions with an identifier seen earlier in the list
// are dropped by the designated, copy and dictionary initialisers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaAction.h"
#include "MentorixKit/agenda_model/MXKDictionaryCodableObject.h"
#include "platform/foundation/PFAttributedString.h"

class MXKAgendaAsset;
class MXKMutableAgendaItem;

// Raw values are kept; values this version does not know are carried unchanged.
enum MXKAgendaItemEndingBehavior : std::uint64_t {
  MXKAgendaItemEndingBehaviorNone = 0,
  MXKAgendaItemEndingBehaviorAlert = 1,
};

using MXKAttributedStringRef = std::shared_ptr<const PFAttributedString>;

class MXKAgendaItem : public MXKDictionaryCodableObject {
 public:
  // Fresh identifier, title "", a present duration of 0, no auto-advance,
  // ending behaviour 0, empty notes, no actions.
  MXKAgendaItem();
  // Fresh identifier; `duration` is a number or null (no timer).
  MXKAgendaItem(PFValue duration, std::string title);
  MXKAgendaItem(std::string identifier, std::string title, PFValue duration, bool autoAdvance,
                std::uint64_t endingBehavior, MXKAttributedStringRef notes, std::vector<MXKAgendaActionRef> actions);
  // Copy initialiser: takes the fields, then merges the retained dictionary.
  explicit MXKAgendaItem(const MXKAgendaItem& item);
  explicit MXKAgendaItem(PFCoder& coder);

  static std::shared_ptr<MXKAgendaItem> initWithDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const override;

  const std::string& identifier() const { return identifier_; }
  const std::string& title() const { return title_; }
  // A number, or null when the item has no timer.
  const PFValue& duration() const { return duration_; }
  bool autoAdvance() const { return autoAdvance_; }
  std::uint64_t endingBehavior() const { return endingBehavior_; }
  const MXKAttributedStringRef& notes() const { return notes_; }
  const std::vector<MXKAgendaActionRef>& actions() const { return actions_; }

  // The first action with that identifier.
  MXKAgendaActionRef actionWithIdentifier(const std::string& identifier) const;
  // A new immutable item whose actions have `oldAsset` replaced by `newAsset`.
  std::shared_ptr<const MXKAgendaItem> itemByReplacingAssetWithAsset(const std::shared_ptr<const MXKAgendaAsset>& oldAsset,
                                                                    const std::shared_ptr<const MXKAgendaAsset>& newAsset) const;
  // The list without the actions whose identifier appeared earlier in it.
  static std::vector<MXKAgendaActionRef> deduplicatedActions(const std::vector<MXKAgendaActionRef>& actions);

  std::shared_ptr<MXKAgendaItem> copy() const;
  std::shared_ptr<MXKMutableAgendaItem> mutableCopy() const;
  std::shared_ptr<MXKMutableAgendaItem> mutableItem() const { return mutableCopy(); }

  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;
  // Kind either direction; identifier, title, duration (compared as numbers),
  // autoAdvance, endingBehavior, notes, actions.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 protected:
  static std::vector<MXKAgendaActionRef> copiedActions(const std::vector<MXKAgendaActionRef>& actions);

  std::string identifier_;
  std::string title_;
  PFValue duration_;
  bool autoAdvance_ = false;
  std::uint64_t endingBehavior_ = MXKAgendaItemEndingBehaviorNone;
  MXKAttributedStringRef notes_;
  std::vector<MXKAgendaActionRef> actions_;
};

using MXKAgendaItemRef = std::shared_ptr<const MXKAgendaItem>;

class MXKMutableAgendaItem : public MXKAgendaItem {
 public:
  using MXKAgendaItem::MXKAgendaItem;
  explicit MXKMutableAgendaItem(const MXKAgendaItem& item) : MXKAgendaItem(item) {}
  explicit MXKMutableAgendaItem(PFCoder& coder) : MXKAgendaItem(coder) {}

  void setTitle(std::string title) { title_ = std::move(title); }
  // A number, or null for no timer.
  void setDuration(PFValue duration);
  void setAutoAdvance(bool autoAdvance) { autoAdvance_ = autoAdvance; }
  void setEndingBehavior(std::uint64_t endingBehavior) { endingBehavior_ = endingBehavior; }
  void setNotes(MXKAttributedStringRef notes);
  // Stores copies; duplicates are kept.
  void setActions(const std::vector<MXKAgendaActionRef>& actions) { actions_ = copiedActions(actions); }

  // Replaces in place the first action with the same identifier when it is
  // not equal, appends an action with a new identifier; later actions see
  // the effect of earlier ones.
  void upsertAction(const MXKAgendaActionRef& action) { upsertActions({action}); }
  void upsertActions(const std::vector<MXKAgendaActionRef>& actions);
  void removeActionWithIdentifier(const std::string& identifier) { removeActionsWithIdentifiers({identifier}); }
  void removeActionsWithIdentifiers(const std::vector<std::string>& identifiers);
  // `from` and `to` must both be below the number of actions.
  void moveActionAtIndexToIndex(std::size_t from, std::size_t to);
  void replaceAssetWithAsset(const std::shared_ptr<const MXKAgendaAsset>& oldAsset,
                             const std::shared_ptr<const MXKAgendaAsset>& newAsset);
};

using MXKMutableAgendaItemRef = std::shared_ptr<MXKMutableAgendaItem>;

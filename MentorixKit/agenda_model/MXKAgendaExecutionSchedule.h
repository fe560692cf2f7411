#pragma once
// The run of timed agenda items that play one after another while the
// daemon keeps an agenda's timer: the item the run starts at, then each
// following item while the one before it advances by itself. The run ends at
// the first item without auto-advance (included), before the first item
// without a timer (excluded), or at the end of the agenda.
//
// Archive key "items" (an array of MXKAgendaExecutableItem). A copy is the
// object itself.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaExecutableItem.h"
#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"

class MXKAgendaItem;

class MXKAgendaExecutionSchedule : public PFObject {
 public:
  using Items = std::optional<std::vector<MXKAgendaExecutableItemRef>>;

  MXKAgendaExecutionSchedule() = default;
  explicit MXKAgendaExecutionSchedule(std::vector<MXKAgendaExecutableItemRef> items) : items_(std::move(items)) {}
  // The run of `items` (an agenda's ordered items) from `startingItem`.
  MXKAgendaExecutionSchedule(const std::vector<std::shared_ptr<const MXKAgendaItem>>& items,
                             const MXKAgendaItem& startingItem);
  PF_CODED_FIELDS(MXKAgendaExecutionSchedule)

  // From the first item equal to `startingItem`: empty when there is none or
  // it has no timer. An item whose duration is negative or not finite counts
  // as one without a timer.
  static std::vector<MXKAgendaExecutableItemRef> executableItemsFromItemsStartingAtItem(
      const std::vector<std::shared_ptr<const MXKAgendaItem>>& items, const MXKAgendaItem& startingItem);

  // Absent only in a schedule read from an archive without "items".
  const Items& items() const { return items_; }
  void setItems(std::vector<MXKAgendaExecutableItemRef> items) { items_ = std::move(items); }
  // The items' identifiers in order (an item without one is skipped).
  std::vector<std::string> itemIdentifiers() const;
  // The entry after the first one with that identifier; nothing after the
  // last entry and for an identifier no entry has.
  MXKAgendaExecutableItemRef itemAfterItemWithIdentifier(const std::string& identifier) const;
  // Whether there are items and every one can run as a timer.
  bool isComplete() const;

  std::shared_ptr<const MXKAgendaExecutionSchedule> copy() const { return sharedAs<MXKAgendaExecutionSchedule>(); }

  bool supportsSecureCoding() const override { return true; }
  // Exactly the same class and equal items.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  // "<MXKAgendaExecutionSchedule: items=(…)>".
  std::string description() const override;

 private:
  Items items_;
};

using MXKAgendaExecutionScheduleRef = std::shared_ptr<const MXKAgendaExecutionSchedule>;

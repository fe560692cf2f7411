/*
 * Cuts the playable run out of an agenda's ordered items and answers questions about it. The
 * constructor from agenda items leaves the work to executableItemsFromItemsStartingAtItem, which
 * finds the start by equality and converts one item after another until the run breaks. The list
 * may be absent as a whole or hold null entries, so the lookups and isComplete test for both.
 */
#include "MentorixKit/agenda_model/MXKAgendaExecutionSchedule.h"

#include <typeinfo>

#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKDictionaryCodableObject.h"
#include "platform/foundation/PFFieldCoding.h"

PF_REGISTER_CLASS(MXKAgendaExecutionSchedule, PFObject);

PF_ROOT_FIELDS(MXKAgendaExecutionSchedule, PFOmitAbsent, PF_FIELD(items))

MXKAgendaExecutionSchedule::MXKAgendaExecutionSchedule(const std::vector<std::shared_ptr<const MXKAgendaItem>>& items,
                                                       const MXKAgendaItem& startingItem)
    : items_(executableItemsFromItemsStartingAtItem(items, startingItem)) {}

std::vector<MXKAgendaExecutableItemRef> MXKAgendaExecutionSchedule::executableItemsFromItemsStartingAtItem(
    const std::vector<std::shared_ptr<const MXKAgendaItem>>& items, const MXKAgendaItem& startingItem) {
  std::vector<MXKAgendaExecutableItemRef> run;
  // The match uses MXKAgendaItem::isEqual, which compares contents and not just identifiers: a
  // starting item whose title has since changed is not found, and the run stays empty.
  auto start = items.begin();
  while (start != items.end() && !(*start && (*start)->isEqual(startingItem))) ++start;
  for (auto it = start; it != items.end(); ++it) {
    auto executable = MXKAgendaExecutableItem::executableItemFromAgendaItem(**it);
    if (!executable) break;
    run.push_back(std::move(executable));
    // Tested after the push, so the item that stops the run is still part of it. With A (60 s,
    // advances), B (30 s, does not) and C (45 s), starting at A gives A, B; if B had no duration,
    // A alone.
    if (!(*it)->autoAdvance()) break;
  }
  return run;
}

std::vector<std::string> MXKAgendaExecutionSchedule::itemIdentifiers() const {
  std::vector<std::string> identifiers;
  if (!items_) return identifiers;
  for (const auto& item : *items_)
    if (item && item->identifier()) identifiers.push_back(*item->identifier());
  return identifiers;
}

MXKAgendaExecutableItemRef MXKAgendaExecutionSchedule::itemAfterItemWithIdentifier(const std::string& identifier) const {
  if (!items_) return nullptr;
  for (std::size_t i = 0; i < items_->size(); ++i) {
    const auto& item = (*items_)[i];
    // An absent identifier differs from any string, even an empty one.
    if (!item || item->identifier() != identifier) continue;
    // Returns at the first match: in a, b, a, c the entry after "a" is b, not c.
    return i + 1 < items_->size() ? (*items_)[i + 1] : nullptr;
  }
  return nullptr;
}

bool MXKAgendaExecutionSchedule::isComplete() const {
  if (!items_) return false;
  // An empty list passes this loop and counts as complete; an absent one does not.
  for (const auto& item : *items_)
    if (!item || !item->isComplete()) return false;
  return true;
}

bool MXKAgendaExecutionSchedule::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (typeid(other) != typeid(*this)) return false;
  return PFFieldsEqual(*this, static_cast<const MXKAgendaExecutionSchedule&>(other));
}

std::size_t MXKAgendaExecutionSchedule::hash() const { return PFFieldsHash(*this); }

std::string MXKAgendaExecutionSchedule::description() const {
  // An absent list prints as "(null)" and an empty one as "()".
  std::string items = "(null)";
  if (items_) {
    items = "(";
    for (std::size_t i = 0; i < items_->size(); ++i) {
      if (i) items += ", ";
      items += MXKModelDescriptionOf((*items_)[i].get());
    }
    items += ")";
  }
  return MXKModelDescription(className(), {{"items", items}});
}

/*
 * Holds one agenda item and moves it between a keyed archive, a dictionary and copies. The longest
 * constructor normalises the values, and the default, title, dictionary and copy paths all end in
 * it, while the archive constructor fills the fields itself. An item read from a dictionary hands
 * that dictionary to the base class, and dictionaryValue lays the current fields over what the
 * base class returns. The mutable subclass adds the edits; replacing an asset in an immutable item
 * goes through a mutable copy.
 */
#include "MentorixKit/agenda_model/MXKAgendaItem.h"

#include <cmath>
#include <functional>

#include "MentorixKit/agenda_model/MXKAgendaAsset.h"
#include "MentorixKit/agenda_model/MXKIdentifiedList.h"
#include "MentorixKit/core/collections/MXKArrayAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFUUID.h"

PF_REGISTER_CLASS(MXKAgendaItem, MXKDictionaryCodableObject);
PF_REGISTER_CLASS(MXKMutableAgendaItem, MXKAgendaItem);

namespace {
constexpr const char* kAgendaItemIdentifier = "identifier";
constexpr const char* kAgendaItemTitle = "title";
constexpr const char* kAgendaItemDuration = "duration";
constexpr const char* kAgendaItemAutoAdvance = "autoAdvance";
constexpr const char* kAgendaItemEndingBehavior = "endingBehavior";
constexpr const char* kAgendaItemNotes = "notes";
constexpr const char* kAgendaItemActions = "actions";

// Takes the place of missing notes so that notes_ is not null: dictionaryValue and description
// dereference it without a test.
MXKAttributedStringRef agendaItemEmptyNotes() { return std::make_shared<PFAttributedString>(); }

bool agendaItemDurationsEqual(const PFValue& a, const PFValue& b) {
  // Null equals only null, so an item without a timer differs from one with a duration of 0.
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  const double x = a.realValue().value_or(0), y = b.realValue().value_or(0);
  // Numbers are compared as doubles, so 60 and 60.0 are equal. Two NaN count as equal too;
  // otherwise an item with such a duration would differ from its own copy.
  return x == y || (std::isnan(x) && std::isnan(y));
}
}  // namespace

// The duration is 0 and not null, so a default item does have a timer, one of zero seconds.
MXKAgendaItem::MXKAgendaItem() : MXKAgendaItem(PFValue(std::int64_t{0}), "") {}

// A new UUID is drawn on each call, so two items made from the same duration and title are not
// equal.
MXKAgendaItem::MXKAgendaItem(PFValue duration, std::string title)
    : MXKAgendaItem(PFUUID::UUID().UUIDString(), std::move(title), std::move(duration), false,
                    MXKAgendaItemEndingBehaviorNone, agendaItemEmptyNotes(), {}) {}

// Null actions are dropped by copiedActions before the identifiers are compared, so the
// deduplication is not given any.
MXKAgendaItem::MXKAgendaItem(std::string identifier, std::string title, PFValue duration, bool autoAdvance,
                             std::uint64_t endingBehavior, MXKAttributedStringRef notes,
                             std::vector<MXKAgendaActionRef> actions)
    : identifier_(std::move(identifier)),
      title_(std::move(title)),
      duration_(std::move(duration)),
      autoAdvance_(autoAdvance),
      endingBehavior_(endingBehavior),
      notes_(notes ? std::move(notes) : agendaItemEmptyNotes()),
      actions_(deduplicatedActions(copiedActions(actions))) {
  // Tests the member and not the parameter, which has already been moved from at this point.
  PF_ASSERT(duration_.isNull() || duration_.isNumber(), "An agenda item's duration must be a number, not %@",
            duration_.description());
}

MXKAgendaItem::MXKAgendaItem(const MXKAgendaItem& item)
    : MXKAgendaItem(item.identifier_, item.title_, item.duration_, item.autoAdvance_, item.endingBehavior_, item.notes_,
                    item.actions_) {
  // The delegated constructor sets only the item's own fields. The dictionary kept by the base
  // class is not among them and has to be taken from the source separately.
  mergeDictionaryWithDictionaryFromObject(item);
}

// Missing keys fall back to an empty string, false or 0 here, where initWithDictionary would
// refuse the item.
MXKAgendaItem::MXKAgendaItem(PFCoder& coder)
    : identifier_(coder.decodeStringForKey(kAgendaItemIdentifier).value_or("")),
      title_(coder.decodeStringForKey(kAgendaItemTitle).value_or("")),
      duration_(coder.decodeNumberForKey(kAgendaItemDuration)),
      autoAdvance_(MXKNumberBool(coder.decodeNumberForKey(kAgendaItemAutoAdvance)).value_or(false)),
      endingBehavior_(MXKNumberUnsigned(coder.decodeNumberForKey(kAgendaItemEndingBehavior)).value_or(0)),
      notes_(coder.decodeObjectOfClass<PFAttributedString>(kAgendaItemNotes)) {
  if (!notes_) notes_ = agendaItemEmptyNotes();
  // A boolean is a number to the coder; a duration is a count of seconds.
  if (!duration_.isNumber()) duration_ = PFValue();
  auto array = coder.decodeArrayOfClasses({"MXKAgendaAction"}, kAgendaItemActions);
  if (!array) return;
  // Elements that are not actions are skipped one by one; the others keep their order.
  for (const auto& element : *array)
    if (auto action = element.objectAs<MXKAgendaAction>()) actions_.push_back(std::move(action));
}

std::shared_ptr<MXKAgendaItem> MXKAgendaItem::initWithDictionary(const PFValue::Dictionary& dictionary) {
  auto* identifier = MXKDictionaryString(dictionary, kAgendaItemIdentifier);
  auto* title = MXKDictionaryString(dictionary, kAgendaItemTitle);
  auto autoAdvance = MXKDictionaryBool(dictionary, kAgendaItemAutoAdvance);
  auto endingBehavior = MXKDictionaryUnsigned(dictionary, kAgendaItemEndingBehavior);
  auto* notes = MXKDictionaryString(dictionary, kAgendaItemNotes);
  auto* actionForms = MXKDictionaryArray(dictionary, kAgendaItemActions);
  // Six of the seven keys are required. Only the duration may be missing or not a number, which
  // gives an item without a timer.
  if (!identifier || !title || !autoAdvance || !endingBehavior || !notes || !actionForms) return nullptr;
  // An entry that is not a dictionary refuses the whole item, while a dictionary that does not
  // read as an action is merely dropped further down. Of three entries, a string among them gives
  // no item, but one unreadable dictionary leaves up to two actions. This pass also lets the later
  // loop dereference dictionaryValue() without a test.
  for (const auto& form : *actionForms)
    if (!form.dictionaryValue()) return nullptr;
  PFValue duration;
  if (auto it = dictionary.find(kAgendaItemDuration); it != dictionary.end() && it->second.isNumber())
    duration = it->second;
  std::vector<MXKAgendaActionRef> actions;
  for (const auto& form : *actionForms)
    if (auto action = MXKAgendaAction::actionWithDictionary(*form.dictionaryValue())) actions.push_back(std::move(action));
  auto item = std::make_shared<MXKAgendaItem>(*identifier, *title, std::move(duration), *autoAdvance, *endingBehavior,
                                              std::make_shared<PFAttributedString>(*notes), std::move(actions));
  // The dictionary is handed over whole, with entries dropped above and keys not read here.
  // dictionaryValue replaces "actions", so the dropped entries do not return through it.
  item->setCachedDictionary(dictionary);
  return item;
}

PFValue::Dictionary MXKAgendaItem::dictionaryValue() const {
  // Starts from the base class's dictionary, so each field must overwrite: a plain emplace would
  // keep an older value already stored under the key.
  auto dictionary = MXKDictionaryCodableObject::dictionaryValue();
  dictionary.insert_or_assign(kAgendaItemIdentifier, identifier_);
  dictionary.insert_or_assign(kAgendaItemTitle, title_);
  // Erasing matters after setDuration with null: a duration left from the dictionary the item was
  // read from would give it a timer again.
  if (duration_.isNull())
    dictionary.erase(kAgendaItemDuration);
  else
    dictionary.insert_or_assign(kAgendaItemDuration, duration_);
  dictionary.insert_or_assign(kAgendaItemAutoAdvance, PFValue(autoAdvance_));
  dictionary.insert_or_assign(kAgendaItemEndingBehavior, PFValue(endingBehavior_));
  // Only the text is written; the attributes of the notes have no place in the dictionary form.
  dictionary.insert_or_assign(kAgendaItemNotes, notes_->string());
  PFValue::Array actions;
  actions.reserve(actions_.size());
  for (const auto& action : actions_) actions.emplace_back(action->dictionaryValue());
  dictionary.insert_or_assign(kAgendaItemActions, PFValue(std::move(actions)));
  return dictionary;
}

MXKAgendaActionRef MXKAgendaItem::actionWithIdentifier(const std::string& identifier) const {
  for (const auto& action : actions_)
    if (action->identifier() == identifier) return action;
  return nullptr;
}

std::shared_ptr<const MXKAgendaItem> MXKAgendaItem::itemByReplacingAssetWithAsset(
    const std::shared_ptr<const MXKAgendaAsset>& oldAsset, const std::shared_ptr<const MXKAgendaAsset>& newAsset) const {
  // The change is made on a mutable copy, so this item stays as it was for everyone who holds it.
  auto item = mutableCopy();
  item->replaceAssetWithAsset(oldAsset, newAsset);
  return item->copy();
}

std::vector<MXKAgendaActionRef> MXKAgendaItem::deduplicatedActions(const std::vector<MXKAgendaActionRef>& actions) {
  return mxk_deduplicatedByIdentifier(actions);
}

// The result can be shorter than the input, since null entries are left out. Loops over actions_
// dereference each entry and rely on that.
std::vector<MXKAgendaActionRef> MXKAgendaItem::copiedActions(const std::vector<MXKAgendaActionRef>& actions) {
  std::vector<MXKAgendaActionRef> copies;
  copies.reserve(actions.size());
  for (const auto& action : actions)
    if (action) copies.push_back(action->copy());
  return copies;
}

// Builds a plain MXKAgendaItem even when run on a mutable one, so the result has no setters.
std::shared_ptr<MXKAgendaItem> MXKAgendaItem::copy() const { return std::make_shared<MXKAgendaItem>(*this); }

std::shared_ptr<MXKMutableAgendaItem> MXKAgendaItem::mutableCopy() const {
  return std::make_shared<MXKMutableAgendaItem>(*this);
}

void MXKAgendaItem::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(identifier_, kAgendaItemIdentifier);
  coder.encodeValue(title_, kAgendaItemTitle);
  // No key is written for an absent duration, and the decoder turns the missing key back into
  // null.
  if (!duration_.isNull()) coder.encodeValue(duration_, kAgendaItemDuration);
  coder.encodeValue(PFValue(autoAdvance_), kAgendaItemAutoAdvance);
  coder.encodeValue(PFValue(endingBehavior_), kAgendaItemEndingBehavior);
  coder.encodeObject(notes_, kAgendaItemNotes);
  PFValue::Array actions;
  actions.reserve(actions_.size());
  // The cast changes only the pointer's type; the action itself is shared with the value, not
  // copied.
  for (const auto& action : actions_) actions.emplace_back(std::const_pointer_cast<MXKAgendaAction>(action));
  coder.encodeValue(PFValue(std::move(actions)), kAgendaItemActions);
}

bool MXKAgendaItem::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // Does not ask for the very same class, as the executable item does, so a mutable item can equal
  // its immutable copy.
  if (!isKindEitherDirection(other)) return false;
  auto* item = dynamic_cast<const MXKAgendaItem*>(&other);
  if (!item || identifier_ != item->identifier_ || title_ != item->title_ ||
      !agendaItemDurationsEqual(duration_, item->duration_) || autoAdvance_ != item->autoAdvance_ ||
      endingBehavior_ != item->endingBehavior_ || !PFObjectsEqual(notes_, item->notes_) ||
      actions_.size() != item->actions_.size())
    return false;
  // The sizes were found equal above, so the index is valid on both sides. Order counts: the same
  // actions in another order make the items unequal.
  for (std::size_t i = 0; i < actions_.size(); ++i)
    if (!actions_[i]->isEqual(*item->actions_[i])) return false;
  return true;
}

std::size_t MXKAgendaItem::hash() const {
  std::size_t hash = MXKHashString(identifier_) ^ MXKHashString(title_) ^ std::hash<bool>()(autoAdvance_) ^
                     std::hash<std::uint64_t>()(endingBehavior_) ^ MXKHashObject(notes_.get());
  // Hashed as a double to agree with agendaItemDurationsEqual, where 60 equals 60.0. NaN is left
  // out because NaN values count as equal there but may differ in their bits, and equal items must
  // have equal hashes.
  if (auto seconds = duration_.realValue(); seconds && !std::isnan(*seconds)) hash ^= std::hash<double>()(*seconds);
  // XOR ignores order, so items that differ only in the order of their actions share a hash;
  // isEqual still tells them apart.
  for (const auto& action : actions_) hash ^= action->hash();
  return hash;
}

std::string MXKAgendaItem::description() const {
  std::string actions = "(";
  for (std::size_t i = 0; i < actions_.size(); ++i) actions += (i ? ", " : "") + actions_[i]->description();
  actions += ")";
  return MXKModelDescription(className(), {{"identifier", identifier_},
                                           {"title", title_},
                                           {"duration", duration_.isNull() ? "(null)" : duration_.description()},
                                           {"autoAdvance", autoAdvance_ ? "1" : "0"},
                                           {"endingBehavior", std::to_string(endingBehavior_)},
                                           {"notes", notes_->string()},
                                           {"actions", actions}});
}

void MXKMutableAgendaItem::setDuration(PFValue duration) {
  // The same rule as in the constructor, tested before the move because the message reads the
  // value. Null is allowed and takes the timer away.
  PF_ASSERT(duration.isNull() || duration.isNumber(), "An agenda item's duration must be a number, not %@",
            duration.description());
  duration_ = std::move(duration);
}

void MXKMutableAgendaItem::setNotes(MXKAttributedStringRef notes) {
  // Null is fatal here, whereas the constructor puts empty notes in its place.
  PF_ASSERT(notes != nullptr, "Invalid parameter not satisfying: %@", "notes != nil");
  // The item gets a string object of its own and does not hold on to the caller's.
  notes_ = std::make_shared<PFAttributedString>(notes->string(), notes->attributes());
}

void MXKMutableAgendaItem::upsertActions(const std::vector<MXKAgendaActionRef>& actions) {
  // Like the removal and the move below, this computes a new list and passes it to setActions
  // instead of changing actions_ in place.
  setActions(mxk_upsertingByIdentifier(actions_, actions));
}

void MXKMutableAgendaItem::removeActionsWithIdentifiers(const std::vector<std::string>& identifiers) {
  setActions(mxk_removingIdentifiers(actions_, identifiers));
}

void MXKMutableAgendaItem::moveActionAtIndexToIndex(std::size_t from, std::size_t to) {
  setActions(mxk_movingObjectAtIndexToIndex(actions_, from, to));
}

void MXKMutableAgendaItem::replaceAssetWithAsset(const std::shared_ptr<const MXKAgendaAsset>& oldAsset,
                                                 const std::shared_ptr<const MXKAgendaAsset>& newAsset) {
  std::vector<MXKAgendaActionRef> actions;
  actions.reserve(actions_.size());
  // Each action supplies its own replacement, so the number and order of the actions stay the
  // same. The new list is stored directly, without setActions, and only once it is fully built.
  for (const auto& action : actions_) actions.push_back(action->actionByReplacingAssetWithAsset(oldAsset, newAsset));
  actions_ = std::move(actions);
}

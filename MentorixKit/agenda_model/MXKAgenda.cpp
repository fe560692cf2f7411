/*
 * Implements an agenda that converts to and from dictionaries and coder archives, and the mutable
 * form that edits its item list. The memberwise constructor copies and deduplicates the items; the
 * dictionary reader and the copy initialiser go through it, while the coder reader fills the list
 * directly. List edits compute a new list and hand it to the setter, which copies the items once
 * more; asset replacement stores its result as it is. The title goes through the coder but is not
 * laid over the dictionary form.
 */
#include "MentorixKit/agenda_model/MXKAgenda.h"

#include "MentorixKit/agenda_model/MXKIdentifiedList.h"
#include "MentorixKit/core/collections/MXKArrayAdditions.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFUUID.h"

PF_REGISTER_CLASS(MXKAgenda, MXKDictionaryCodableObject);
PF_REGISTER_CLASS(MXKMutableAgenda, MXKAgenda);

namespace {
constexpr const char* kAgendaIdentifier = "identifier";
constexpr const char* kAgendaTitle = "title";
constexpr const char* kAgendaItems = "items";
}  // namespace

MXKAgenda::MXKAgenda() : MXKAgenda(PFUUID::UUID().UUIDString(), "", {}) {}

// Copying runs first because it drops null items, so the deduplication meets only real ones.
MXKAgenda::MXKAgenda(std::string identifier, std::string title, std::vector<MXKAgendaItemRef> items)
    : identifier_(std::move(identifier)), title_(std::move(title)), items_(deduplicatedItems(copiedItems(items))) {}

// The delegated constructor receives only the fields, so the source's unrecognised keys reach the
// copy through the merge alone.
MXKAgenda::MXKAgenda(const MXKAgenda& agenda) : MXKAgenda(agenda.identifier_, agenda.title_, agenda.items_) {
  mergeDictionaryWithDictionaryFromObject(agenda);
}

// Lenient where the dictionary reader is strict: missing strings become empty, a missing array
// leaves no items, and elements of another class are skipped. The decoded items are neither copied
// nor deduplicated.
MXKAgenda::MXKAgenda(PFCoder& coder)
    : identifier_(coder.decodeStringForKey(kAgendaIdentifier).value_or("")),
      title_(coder.decodeStringForKey(kAgendaTitle).value_or("")) {
  auto array = coder.decodeArrayOfClasses({"MXKAgendaItem"}, kAgendaItems);
  if (!array) return;
  for (const auto& element : *array)
    if (auto item = element.objectAs<MXKAgendaItem>()) items_.push_back(std::move(item));
}

std::shared_ptr<MXKAgenda> MXKAgenda::initWithDictionary(const PFValue::Dictionary& dictionary) {
  auto* identifier = MXKDictionaryString(dictionary, kAgendaIdentifier);
  auto* itemForms = MXKDictionaryArray(dictionary, kAgendaItems);
  if (!identifier || !itemForms) return nullptr;
  // All entries are checked before an item is built, so a single entry that is not a dictionary
  // refuses the whole agenda: a list of one dictionary and the number 5 gives null. A dictionary
  // that the item reader refuses costs only that item, in the next loop.
  for (const auto& form : *itemForms)
    if (!form.dictionaryValue()) return nullptr;
  std::vector<MXKAgendaItemRef> items;
  for (const auto& form : *itemForms)
    if (auto item = MXKAgendaItem::initWithDictionary(*form.dictionaryValue())) items.push_back(std::move(item));
  auto agenda = std::make_shared<MXKAgenda>(*identifier, "", std::move(items));
  // Keeps the input whole, so that keys other than the two read here are still there when the
  // agenda is written back.
  agenda->setCachedDictionary(dictionary);
  return agenda;
}

PFValue::Dictionary MXKAgenda::dictionaryValue() const {
  // The base form must come first: the current identifier and items then overwrite whatever the
  // retained dictionary holds under those keys.
  auto dictionary = MXKDictionaryCodableObject::dictionaryValue();
  dictionary.insert_or_assign(kAgendaIdentifier, identifier_);
  PFValue::Array items;
  items.reserve(items_.size());
  for (const auto& item : items_) items.emplace_back(item->dictionaryValue());
  dictionary.insert_or_assign(kAgendaItems, PFValue(std::move(items)));
  return dictionary;
}

MXKAgendaItemRef MXKAgenda::itemWithIdentifier(const std::string& identifier) const {
  for (const auto& item : items_)
    if (item->identifier() == identifier) return item;
  return nullptr;
}

std::vector<MXKAgendaItemRef> MXKAgenda::deduplicatedItems(const std::vector<MXKAgendaItemRef>& items) {
  return mxk_deduplicatedByIdentifier(items);
}

// Null entries are left out, so the result can be shorter than the input. Code that dereferences
// items without a check, such as hash and isEqual, relies on this.
std::vector<MXKAgendaItemRef> MXKAgenda::copiedItems(const std::vector<MXKAgendaItemRef>& items) {
  std::vector<MXKAgendaItemRef> copies;
  copies.reserve(items.size());
  for (const auto& item : items)
    if (item) copies.push_back(item->copy());
  return copies;
}

std::shared_ptr<MXKAgenda> MXKAgenda::copy() const { return std::make_shared<MXKAgenda>(*this); }

std::shared_ptr<MXKMutableAgenda> MXKAgenda::mutableCopy() const { return std::make_shared<MXKMutableAgenda>(*this); }

void MXKAgenda::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(identifier_, kAgendaIdentifier);
  coder.encodeValue(title_, kAgendaTitle);
  PFValue::Array items;
  items.reserve(items_.size());
  // The cast only drops const from the pointer; it makes no copy of the item.
  for (const auto& item : items_) items.emplace_back(std::const_pointer_cast<MXKAgendaItem>(item));
  coder.encodeValue(PFValue(std::move(items)), kAgendaItems);
}

bool MXKAgenda::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  if (!isKindEitherDirection(other)) return false;
  auto* agenda = dynamic_cast<const MXKAgenda*>(&other);
  if (!agenda || identifier_ != agenda->identifier_ || title_ != agenda->title_ ||
      items_.size() != agenda->items_.size())
    return false;
  // Items are compared pairwise by position, so the same items in another order make a different
  // agenda. The sizes were matched above, which keeps the index valid in both lists.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (!items_[i]->isEqual(*agenda->items_[i])) return false;
  return true;
}

std::size_t MXKAgenda::hash() const {
  std::size_t hash = MXKHashString(identifier_) ^ MXKHashString(title_);
  // XOR ignores order, so the lists a, b and b, a hash alike although they are not equal, and two
  // items with the same hash cancel out. That is allowed, since equal agendas still get equal
  // hashes.
  for (const auto& item : items_) hash ^= item->hash();
  return hash;
}

std::string MXKAgenda::description() const {
  std::string items = "(";
  // The separator precedes each item but the first: two items give "(a, b)" and an empty list
  // gives "()".
  for (std::size_t i = 0; i < items_.size(); ++i) items += (i ? ", " : "") + items_[i]->description();
  items += ")";
  return MXKModelDescription(className(), {{"identifier", identifier_}, {"title", title_}, {"items", items}});
}

void MXKMutableAgenda::upsertItems(const std::vector<MXKAgendaItemRef>& items) {
  setItems(mxk_upsertingByIdentifier(items_, items));
}

void MXKMutableAgenda::removeItemsWithIdentifiers(const std::vector<std::string>& identifiers) {
  setItems(mxk_removingIdentifiers(items_, identifiers));
}

void MXKMutableAgenda::moveItemAtIndexToIndex(std::size_t from, std::size_t to) {
  setItems(mxk_movingObjectAtIndexToIndex(items_, from, to));
}

void MXKMutableAgenda::replaceAssetWithAsset(const std::shared_ptr<const MXKAgendaAsset>& oldAsset,
                                             const std::shared_ptr<const MXKAgendaAsset>& newAsset) {
  std::vector<MXKAgendaItemRef> items;
  items.reserve(items_.size());
  for (const auto& item : items_) items.push_back(item->itemByReplacingAssetWithAsset(oldAsset, newAsset));
  // Assigned only after the loop, because the loop reads the old list. It bypasses setItems, so
  // the objects the items answered are stored without another copy.
  items_ = std::move(items);
}

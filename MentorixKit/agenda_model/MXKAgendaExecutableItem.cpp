/*
 * Builds timer items from three sources: a live agenda item, a keyed archive and a dictionary. The
 * agenda item and dictionary paths check the duration before they construct anything and return
 * nothing on a bad one, while the archive path decodes first and then reports a malformed field.
 * Since an archive may leave fields absent, isComplete is the test that tells whether a decoded
 * item can be run.
 */
#include "MentorixKit/agenda_model/MXKAgendaExecutableItem.h"

#include <typeinfo>

#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKDictionaryCodableObject.h"
#include "platform/foundation/PFFieldCoding.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKAgendaExecutableItem, PFObject);

// Coding, equality and hash work from this list, so a field added here reaches all three; the
// dictionary form and the description are written by hand and need their own change.
PF_FIELD_LIST_DEFINE(MXKAgendaExecutableItem, PFOmitAbsent, PF_FIELD(identifier), PF_FIELD(name), PF_FIELD(duration),
                     PF_FIELD(endingBehavior))

namespace {
constexpr const char* kExecutableItemIdentifierKey = "identifier";
constexpr const char* kExecutableItemNameKey = "name";
constexpr const char* kExecutableItemDurationKey = "duration";
constexpr const char* kExecutableItemEndingBehaviorKey = "endingBehavior";

std::string executableItemValueText(const PFValue& value) { return value.isNull() ? "(null)" : PFFormat("%@", value); }
}  // namespace

MXKAgendaExecutableItem::MXKAgendaExecutableItem(std::string identifier, std::string name, double duration,
                                                 std::uint64_t endingBehavior)
    : identifier_(std::move(identifier)), name_(std::move(name)), duration_(duration), endingBehavior_(endingBehavior) {}

MXKAgendaExecutableItem::MXKAgendaExecutableItem(PFCoder& coder) {
  // Only a duration that is present gets checked. An archive without the key decodes, and
  // isComplete is then false.
  PFDecodeFields(coder, *this);
  // A timer cannot run for a negative or endless time: such an item is
  // refused with the archive that holds it.
  if (duration_ && !MXKIsValidAgendaTimeInterval(*duration_))
    PFFieldFailMalformed(coder, kExecutableItemDurationKey, "a duration that is negative or not finite");
}

void MXKAgendaExecutableItem::encodeWithCoder(PFCoder& coder) const { PFEncodeFields(coder, *this); }

MXKAgendaExecutableItemRef MXKAgendaExecutableItem::executableItemFromAgendaItem(const MXKAgendaItem& item) {
  auto duration = item.duration().realValue();
  // The empty case is tested first because the range check dereferences the optional. A duration
  // of 0 passes, while -1 and infinity give nothing.
  if (!duration || !MXKIsValidAgendaTimeInterval(*duration)) return nullptr;
  return std::make_shared<MXKAgendaExecutableItem>(item.identifier(), item.title(), *duration, item.endingBehavior());
}

MXKAgendaExecutableItemRef MXKAgendaExecutableItem::instanceFromDictionary(const PFValue::Dictionary& dictionary) {
  const std::string* identifier = MXKDictionaryString(dictionary, kExecutableItemIdentifierKey);
  const std::string* name = MXKDictionaryString(dictionary, kExecutableItemNameKey);
  auto found = dictionary.find(kExecutableItemDurationKey);
  std::optional<double> duration;
  // The type test keeps a string such as "60" from being taken as a duration; it leaves the
  // optional empty and the item is refused below.
  if (found != dictionary.end() && found->second.isNumber()) duration = found->second.realValue();
  auto endingBehavior = MXKDictionaryUnsigned(dictionary, kExecutableItemEndingBehaviorKey);
  if (!identifier || !name || !duration || !endingBehavior || !MXKIsValidAgendaTimeInterval(*duration)) return nullptr;
  return std::make_shared<MXKAgendaExecutableItem>(*identifier, *name, *duration, *endingBehavior);
}

PFValue::Dictionary MXKAgendaExecutableItem::dictionaryRepresentation() const {
  PFValue::Dictionary dictionary;
  // Absent fields are left out, not written as null. instanceFromDictionary needs all four keys,
  // so the form of an item that lacks one does not read back.
  if (identifier_) dictionary.emplace(kExecutableItemIdentifierKey, *identifier_);
  if (name_) dictionary.emplace(kExecutableItemNameKey, *name_);
  if (duration_) dictionary.emplace(kExecutableItemDurationKey, *duration_);
  dictionary.emplace(kExecutableItemEndingBehaviorKey, PFValue(static_cast<std::int64_t>(endingBehavior_)));
  return dictionary;
}

bool MXKAgendaExecutableItem::isComplete() const {
  return identifier_ && name_ && duration_ && MXKIsValidAgendaTimeInterval(*duration_);
}

bool MXKAgendaExecutableItem::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // Comparing typeid makes an instance of a subclass unequal whichever side it stands on, so the
  // relation stays symmetric and the cast below is valid.
  if (typeid(other) != typeid(*this)) return false;
  return PFFieldsEqual(*this, static_cast<const MXKAgendaExecutableItem&>(other));
}

std::size_t MXKAgendaExecutableItem::hash() const { return PFFieldsHash(*this); }

std::string MXKAgendaExecutableItem::description() const {
  return MXKModelDescription(
      className(), {{"identifier", executableItemValueText(identifier_ ? PFValue(*identifier_) : PFValue())},
                    {"name", executableItemValueText(name_ ? PFValue(*name_) : PFValue())},
                    {"duration", executableItemValueText(duration_ ? PFValue(*duration_) : PFValue())},
                    {"endingBehavior", PFFormat("%llu", static_cast<unsigned long long>(endingBehavior_))}});
}

/*
 * Stores text with a flat list of attributes, each a byte range, a name and a value. Ranges given
 * by callers are asserted, while ranges read from an archive are filtered, so both paths leave
 * only ranges that lie within the text. The list is never sorted or merged: its order decides
 * which attribute wins on lookup, takes part in equality and is kept by encoding.
 */
#include "platform/foundation/PFAttributedString.h"

#include <functional>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(PFAttributedString, PFObject);
PF_REGISTER_CLASS(PFMutableAttributedString, PFAttributedString);

namespace {
constexpr const char* kPFAttributedStringStringKey = "string";
constexpr const char* kPFAttributedStringAttributesKey = "attributes";
constexpr const char* kPFAttributedStringLocationKey = "location";
constexpr const char* kPFAttributedStringLengthKey = "length";
constexpr const char* kPFAttributedStringNameKey = "name";
constexpr const char* kPFAttributedStringValueKey = "value";
}  // namespace

PFAttributedString::PFAttributedString(std::string string, std::vector<Attribute> attributes)
    : string_(std::move(string)), attributes_(std::move(attributes)) {
  // The location is tested first so that the subtraction cannot wrap, and no sum is formed that
  // could overflow. With 10 bytes of text, {4, 6} passes and {4, 7} fails, as 7 > 10 - 4.
  for (const auto& attribute : attributes_)
    PF_ASSERT(attribute.range.location <= string_.size() && attribute.range.length <= string_.size() - attribute.range.location,
              "Range {%lu, %lu} out of bounds; string length %lu", attribute.range.location, attribute.range.length,
              string_.size());
}

// Missing text decodes as empty and a missing list as no attributes. A malformed entry is skipped
// on its own and the rest are kept.
PFAttributedString::PFAttributedString(PFCoder& coder)
    : string_(coder.decodeStringForKey(kPFAttributedStringStringKey).value_or("")) {
  auto attributes = coder.decodeArrayOfClasses(PFPlainValueClasses(), kPFAttributedStringAttributesKey);
  if (!attributes) return;
  for (const auto& element : *attributes) {
    auto* form = element.dictionaryValue();
    if (!form) continue;
    auto location = form->find(kPFAttributedStringLocationKey);
    auto length = form->find(kPFAttributedStringLengthKey);
    auto name = form->find(kPFAttributedStringNameKey);
    auto value = form->find(kPFAttributedStringValueKey);
    if (location == form->end() || length == form->end() || name == form->end() || value == form->end()) continue;
    auto start = location->second.integerValue();
    auto count = length->second.integerValue();
    auto* text = name->second.stringValue();
    // Negative numbers must go before the casts below, which would turn them into huge unsigned
    // values.
    if (!start || !count || !text || *start < 0 || *count < 0) continue;
    const auto from = static_cast<std::size_t>(*start), size = static_cast<std::size_t>(*count);
    if (from > string_.size() || size > string_.size() - from) continue;
    attributes_.push_back({PFRange{from, size}, *text, value->second});
  }
}

// The cast also accepts subclasses, so a mutable string equals an immutable one with the same
// content.
bool PFAttributedString::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* text = dynamic_cast<const PFAttributedString*>(&other);
  if (!text || text->string_ != string_ || text->attributes_.size() != attributes_.size()) return false;
  for (std::size_t i = 0; i < attributes_.size(); ++i) {
    const auto& mine = attributes_[i];
    const auto& theirs = text->attributes_[i];
    if (!(mine.range == theirs.range) || mine.name != theirs.name || !(mine.value == theirs.value)) return false;
  }
  return true;
}

// Leaves out attribute contents, so strings differing only there collide. That is allowed, since
// equal objects still hash alike.
std::size_t PFAttributedString::hash() const { return std::hash<std::string>()(string_) ^ attributes_.size(); }

void PFAttributedString::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(string_, kPFAttributedStringStringKey);
  PFValue::Array attributes;
  attributes.reserve(attributes_.size());
  for (const auto& attribute : attributes_) {
    attributes.emplace_back(PFValue::Dictionary{
        {kPFAttributedStringLocationKey, PFValue(static_cast<std::int64_t>(attribute.range.location))},
        {kPFAttributedStringLengthKey, PFValue(static_cast<std::int64_t>(attribute.range.length))},
        {kPFAttributedStringNameKey, attribute.name},
        {kPFAttributedStringValueKey, attribute.value}});
  }
  coder.encodeValue(PFValue(std::move(attributes)), kPFAttributedStringAttributesKey);
}

// Scans to the end instead of stopping at the first match, so the latest attribute added wins. A
// range {2, 3} covers bytes 2 to 4: at index 5, 5 - 2 is not below 3. An empty range covers
// nothing.
PFValue PFAttributedString::attributeAtIndex(const std::string& name, std::size_t index) const {
  PFValue found;
  for (const auto& attribute : attributes_) {
    if (attribute.name == name && index >= attribute.range.location &&
        index - attribute.range.location < attribute.range.length)
      found = attribute.value;
  }
  return found;
}

// Appends without touching earlier attributes of the same name; they show again wherever the new
// range does not reach.
void PFMutableAttributedString::addAttribute(std::string name, PFValue value, PFRange range) {
  PF_ASSERT(range.location <= string_.size() && range.length <= string_.size() - range.location,
            "Range {%lu, %lu} out of bounds; string length %lu", range.location, range.length, string_.size());
  attributes_.push_back({range, std::move(name), std::move(value)});
}

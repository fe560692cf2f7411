#include "platform/foundation/PFAttributedString.h"

#include "platform/foundation/PFAssert.h"

PFValue PFAttributedString::attributeAtIndex(const std::string& name, std::size_t index) const {
  PFValue found;
  for (const auto& attribute : attributes_) {
    if (attribute.name == name && index >= attribute.range.location &&
        index - attribute.range.location < attribute.range.length)
      found = attribute.value;
  }
  return found;
}

void PFMutableAttributedString::addAttribute(std::string name, PFValue value, PFRange range) {
  PF_ASSERT(range.location <= string_.size() && range.length <= string_.size() - range.location,
            "Range {%lu, %lu} out of bounds; string length %lu", range.location, range.length, string_.size());
  attributes_.push_back({range, std::move(name), std::move(value)});
}

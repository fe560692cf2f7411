#pragma once
// Values that have a dictionary form (for settings and JSON output).
// A class adopting it also offers
//   static std::shared_ptr<Class> instanceWithDictionary(const PFValue::Dictionary&);
// which gives nothing for a dictionary it cannot read.

#include "platform/foundation/PFValue.h"

class LSKDictionaryCodable {
 public:
  virtual ~LSKDictionaryCodable() = default;
  virtual PFValue::Dictionary dictionaryValue() const = 0;
};

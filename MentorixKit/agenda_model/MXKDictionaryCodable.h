#pragma once
// The dictionary form of the agenda model: every model value can be written
// as a property-list dictionary and read back from one. Reading is a static
// `initWithDictionary` on each class that answers nothing when the dictionary
// does not describe a valid object; C++ has no virtual statics, so only the
// writing half is an interface.

#include "platform/foundation/PFValue.h"

class MXKDictionaryEncodable {
 public:
  virtual ~MXKDictionaryEncodable() = default;
  virtual PFValue::Dictionary dictionaryValue() const = 0;
};

// A class that also offers `static std::shared_ptr<T> initWithDictionary(const PFValue::Dictionary&)`.
class MXKDictionaryCodable : public MXKDictionaryEncodable {};

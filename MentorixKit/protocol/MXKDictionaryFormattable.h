#pragma once
// A value with a dictionary form. An adopting class also offers a static
// instanceFromDictionary that reads the form back (nothing for a dictionary
// it cannot read).

#include "platform/foundation/PFValue.h"

class MXKDictionaryFormattable {
 public:
  virtual ~MXKDictionaryFormattable() = default;
  virtual PFValue::Dictionary dictionaryRepresentation() const = 0;
};

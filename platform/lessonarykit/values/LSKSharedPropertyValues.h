#pragma once
// One stored copy of equal device property values. The devices of a class
// report much the same: the same applications, displays, locale and flags;
// each device record keeping its own copy of them costs kilobytes per
// device. Values are shared only when they are the same to the last bit
// (kinds of numbers, key order), so what a record gives back, archives and
// sends is what it was given.

#include <memory>

#include "platform/foundation/PFValue.h"

// A stored value equal to `value` that lives elsewhere, or a new one. Safe
// on any thread.
std::shared_ptr<const PFValue> LSKSharedPropertyValue(const PFValue& value);

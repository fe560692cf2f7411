#pragma once
// What an observer of a key is told about one change.

#include <cstdint>
#include <optional>

#include "platform/foundation/PFIndexSet.h"
#include "platform/foundation/PFValue.h"

enum class PFKeyValueChangeKind : std::uint8_t { Setting = 1, Insertion = 2, Removal = 3, Replacement = 4 };

// Registration options, a bit mask (the values are stable: callers may store
// and pass them on unchanged).
using PFKeyValueObservingOptions = std::uint64_t;
// Include the value after the change.
inline constexpr PFKeyValueObservingOptions PFKeyValueObservingOptionNew = 0x01;
// Include the value before the change.
inline constexpr PFKeyValueObservingOptions PFKeyValueObservingOptionOld = 0x02;
// Call once at registration with the current value.
inline constexpr PFKeyValueObservingOptions PFKeyValueObservingOptionInitial = 0x04;
// Call also before each change, with isPrior set.
inline constexpr PFKeyValueObservingOptions PFKeyValueObservingOptionPrior = 0x08;

struct PFKeyValueChange {
  PFKeyValueChangeKind kind = PFKeyValueChangeKind::Setting;
  // For a setting, the whole value; for an ordered to-many change, an array of
  // the elements at `indexes` (removed or replaced ones before, inserted or
  // replacing ones after). Present only when asked for.
  std::optional<PFValue> oldValue;
  std::optional<PFValue> newValue;
  std::optional<PFIndexSet> indexes;  // to-many changes only
  bool isPrior = false;

  bool operator==(const PFKeyValueChange&) const = default;
};

#pragma once
// The fields of the daemon's request and result payloads: a stored value
// with its getter and setter, empty in a new payload, and the string list
// that may be absent.
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFFields.h"

// A list of strings that may be absent (null is not the empty list).
using MXKStringList = std::optional<std::vector<std::string>>;

// A payload field: a getter, a setter that replaces the value, and the stored
// value, empty (null, NO, 0) in a new payload.
#define MXK_PAYLOAD_PROPERTY(Type, name, Name)                 \
 public:                                                       \
  const Type& name() const { return name##_; }                 \
  void set##Name(Type value) { name##_ = std::move(value); }   \
                                                               \
 private:                                                      \
  Type name##_{};                                              \
                                                               \
 public:

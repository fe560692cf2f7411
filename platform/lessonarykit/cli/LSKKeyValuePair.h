/*
 * Pairs a key with a value, both given at construction and read-only afterwards; LSKTable prints
 * one line for each pair.
 */
#pragma once
// One row of a parsable key/value table.

#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class LSKKeyValuePair : public PFObject {
 public:
  LSKKeyValuePair(std::string key, PFValue value) : key_(std::move(key)), value_(std::move(value)) {}

  const std::string& key() const { return key_; }
  const PFValue& value() const { return value_; }

 private:
  std::string key_;
  PFValue value_;
};

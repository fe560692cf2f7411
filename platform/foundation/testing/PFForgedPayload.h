#pragma once
// Test only: a payload that archives as any class name with exactly the
// object entries a test gives, as a peer could forge one.

#include <string>
#include <utility>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class PFForgedPayload : public PFObject {
 public:
  PFForgedPayload(std::string name, PFValue::Dictionary entries)
      : name_(std::move(name)), entries_(std::move(entries)) {}
  std::string className() const override { return name_; }
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override {
    for (const auto& [key, value] : entries_) coder.encodeValue(value, key);
  }

 private:
  std::string name_;
  PFValue::Dictionary entries_;
};

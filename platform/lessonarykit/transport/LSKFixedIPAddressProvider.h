#pragma once
// An address provider that always gives one address: a class on one
// machine (loopback), tests, or a program told which address to use.

#include <optional>
#include <string>

#include "platform/lessonarykit/transport/LSKIPAddressProviding.h"

class LSKFixedIPAddressProvider : public LSKIPAddressProviding {
 public:
  explicit LSKFixedIPAddressProvider(std::string address) : address_(std::move(address)) {}
  std::optional<std::string> IPAddress() const override { return address_; }
  PFValue valueForKey(std::string_view key) const override {
    if (key == LSKIPAddressKey) return PFValue(address_);
    return LSKIPAddressProviding::valueForKey(key);
  }

 private:
  std::string address_;
};

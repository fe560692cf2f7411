#pragma once
// Names one running class session: the class (control group) and the leader's
// IPv4 address as an integer whose low byte is the first octet (192.0.2.2 is
// 0x020200C0), as the hub makes it from the address text.
//
// Text form: "<UUID>:<group>@<a.b.c.d>", the group part as in
// FWFControlGroupIdentifier.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"

class FWFControlSessionIdentifier : public PFObject {
 public:
  FWFControlSessionIdentifier(PFUUID organizationUUID, std::uint16_t groupID, std::uint32_t leaderIP);
  explicit FWFControlSessionIdentifier(PFCoder& coder);

  static std::shared_ptr<FWFControlSessionIdentifier> initWithString(std::string_view text);

  const PFUUID& organizationUUID() const { return groupIdentifier_->organizationUUID(); }
  std::uint16_t groupID() const { return groupIdentifier_->groupID(); }
  std::uint32_t leaderIP() const { return leaderIP_; }
  // The class of the session.
  const FWFControlGroupIdentifierRef& groupIdentifier() const { return groupIdentifier_; }
  // The leader address in dotted form ("192.168.1.20").
  std::string leaderIPString() const;
  // An address integer in that byte order and its dotted form, both ways;
  // the text must be four canonical decimal octets.
  static std::string dottedIPv4(std::uint32_t address);
  static std::optional<std::uint32_t> IPv4FromDotted(std::string_view text);
  std::string stringValue() const;

  std::shared_ptr<FWFControlSessionIdentifier> copy() const;

  std::string description() const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  FWFControlGroupIdentifierRef groupIdentifier_;
  std::uint32_t leaderIP_ = 0;
};

using FWFControlSessionIdentifierRef = std::shared_ptr<FWFControlSessionIdentifier>;

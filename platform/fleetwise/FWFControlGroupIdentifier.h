#pragma once
// Names one class (control group): the organization's UUID and a 16-bit group
// ID. Two identifiers with the same UUID and group ID are equal, so catalogs
// key their maps by it.
//
// Text form: "<UUID>:<group>", the UUID in upper case and the group ID in
// decimal without leading zeros ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F:12");
// a text with a sign, spaces or leading zeros in the group is refused.
// Secure-coded as "organizationUUID" (a UUID) and "groupID" (a native
// integer in the 16-bit range).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFUUID.h"

class FWFControlGroupIdentifier : public PFObject {
 public:
  FWFControlGroupIdentifier(PFUUID organizationUUID, std::uint16_t groupID);
  explicit FWFControlGroupIdentifier(PFCoder& coder);

  // Nothing for text that is not exactly the text form (the UUID may be in
  // either case).
  static std::shared_ptr<FWFControlGroupIdentifier> initWithString(std::string_view text);

  const PFUUID& organizationUUID() const { return organizationUUID_; }
  std::uint16_t groupID() const { return groupID_; }
  std::string stringValue() const;

  // Immutable: a copy is the same object.
  std::shared_ptr<FWFControlGroupIdentifier> copy() const;

  std::string description() const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  PFUUID organizationUUID_;
  std::uint16_t groupID_ = 0;
};

using FWFControlGroupIdentifierRef = std::shared_ptr<FWFControlGroupIdentifier>;

namespace fwf_detail {
// Parses a decimal number of at most `maxValue` written without sign, spaces
// or leading zeros; false on anything else.
bool parseCanonicalUnsigned(std::string_view text, std::uint32_t maxValue, std::uint32_t* out);
}  // namespace fwf_detail

/*
 * Turns a control group identifier into text and coded form and back, refusing input that doesn't
 * fit. Text is split at the colon, with the group number going through a strict decimal parser
 * that session identifiers use for their address octets too. Decoding reports bad values through
 * the coder, so a caller must check the coder's error before using the object.
 */
#include "platform/fleetwise/FWFControlGroupIdentifier.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(FWFControlGroupIdentifier, PFObject);

bool fwf_detail::parseCanonicalUnsigned(std::string_view text, std::uint32_t maxValue, std::uint32_t* out) {
  // Ten digits are enough for the largest 32-bit value, 4294967295, and keep the 64-bit sum far
  // from overflowing.
  if (text.empty() || text.size() > 10) return false;
  // "0" passes, "012" doesn't, so each number has a single spelling.
  if (text.size() > 1 && text[0] == '0') return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // With a maximum of 0xFFFF, "65535" passes and "65536" fails. The output is written on success
  // only.
  if (value > maxValue) return false;
  *out = static_cast<std::uint32_t>(value);
  return true;
}

FWFControlGroupIdentifier::FWFControlGroupIdentifier(PFUUID organizationUUID, std::uint16_t groupID)
    : organizationUUID_(organizationUUID), groupID_(groupID) {}

std::shared_ptr<FWFControlGroupIdentifier> FWFControlGroupIdentifier::initWithString(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return nullptr;
  auto uuid = PFUUID::fromString(text.substr(0, colon));
  std::uint32_t group = 0;
  // The split is at the first colon, so a second one lands in the group part and is refused as a
  // non-digit.
  if (!uuid || !fwf_detail::parseCanonicalUnsigned(text.substr(colon + 1), 0xFFFF, &group)) return nullptr;
  return std::make_shared<FWFControlGroupIdentifier>(*uuid, static_cast<std::uint16_t>(group));
}

std::string FWFControlGroupIdentifier::stringValue() const {
  return organizationUUID_.UUIDString() + ":" + std::to_string(groupID_);
}

std::shared_ptr<FWFControlGroupIdentifier> FWFControlGroupIdentifier::copy() const {
  return std::const_pointer_cast<FWFControlGroupIdentifier>(sharedAs<const FWFControlGroupIdentifier>());
}

std::string FWFControlGroupIdentifier::description() const {
  return PFFormat("<%@: %@>", className(), stringValue());
}

bool FWFControlGroupIdentifier::isEqual(const PFObject& other) const {
  auto* o = dynamic_cast<const FWFControlGroupIdentifier*>(&other);
  return o && o->organizationUUID_ == organizationUUID_ && o->groupID_ == groupID_;
}

std::size_t FWFControlGroupIdentifier::hash() const {
  // Built from the same two fields as isEqual, so equal identifiers hash alike.
  return organizationUUID_.hash() ^ (static_cast<std::size_t>(groupID_) * 0x9E3779B97F4A7C15ull);
}

namespace {
constexpr const char* kOrganizationUUIDKey = "organizationUUID";
constexpr const char* kGroupIDKey = "groupID";
}  // namespace

FWFControlGroupIdentifier::FWFControlGroupIdentifier(PFCoder& coder) {
  auto uuid = coder.decodeUUIDForKey(kOrganizationUUIDKey);
  const std::int64_t group = coder.decodeInt64ForKey(kGroupIDKey);
  if (coder.error()) return;
  // Group 0 is valid, so a missing group is found by asking for the key. The range is checked
  // before the cast, which would turn 65536 into 0.
  if (!uuid || !coder.containsValueForKey(kGroupIDKey) || group < 0 || group > 0xFFFF) {
    coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError,
                                                 {{PFLocalizedDescriptionKey, "The control group identifier is invalid."}}));
    return;
  }
  organizationUUID_ = *uuid;
  groupID_ = static_cast<std::uint16_t>(group);
}

void FWFControlGroupIdentifier::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(organizationUUID_, kOrganizationUUIDKey);
  coder.encodeInt64(groupID_, kGroupIDKey);
}

/*
 * Joins a control group identifier with the leader's IPv4 address and converts the pair to and
 * from text and coded form. Text is cut at the at sign: the group type parses the left side, and
 * the right side is read octet by octet. The group is held by a shared pointer that the accessors
 * use unchecked, so each constructor must leave one in place, even when decoding fails.
 */
#include "platform/fleetwise/FWFControlSessionIdentifier.h"

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(FWFControlSessionIdentifier, PFObject);

FWFControlSessionIdentifier::FWFControlSessionIdentifier(PFUUID organizationUUID, std::uint16_t groupID,
                                                         std::uint32_t leaderIP)
    : groupIdentifier_(std::make_shared<FWFControlGroupIdentifier>(organizationUUID, groupID)), leaderIP_(leaderIP) {}

std::shared_ptr<FWFControlSessionIdentifier> FWFControlSessionIdentifier::initWithString(std::string_view text) {
  const auto at = text.find('@');
  if (at == std::string_view::npos) return nullptr;
  auto group = FWFControlGroupIdentifier::initWithString(text.substr(0, at));
  if (!group) return nullptr;
  // A second at sign would end up in the address and fail there as a non-digit.
  auto ip = IPv4FromDotted(text.substr(at + 1));
  if (!ip) return nullptr;
  return std::make_shared<FWFControlSessionIdentifier>(group->organizationUUID(), group->groupID(), *ip);
}

std::optional<std::uint32_t> FWFControlSessionIdentifier::IPv4FromDotted(std::string_view address) {
  std::uint32_t ip = 0;
  for (int part = 0; part < 4; ++part) {
    const auto dot = address.find('.');
    const bool last = part == 3;
    // The first three parts need a dot after them and the last must have none. "1.2.3" fails at
    // its third part, "1.2.3.4.5" at its fourth.
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    std::uint32_t octet = 0;
    if (!fwf_detail::parseCanonicalUnsigned(address.substr(0, dot), 255, &octet)) return std::nullopt;
    ip |= octet << (8 * part);
    if (!last) address.remove_prefix(dot + 1);
  }
  return ip;
}

std::string FWFControlSessionIdentifier::dottedIPv4(std::uint32_t address) {
  return PFFormat("%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF, (address >> 24) & 0xFF);
}

std::string FWFControlSessionIdentifier::leaderIPString() const { return dottedIPv4(leaderIP_); }

std::string FWFControlSessionIdentifier::stringValue() const {
  return groupIdentifier_->stringValue() + "@" + leaderIPString();
}

std::shared_ptr<FWFControlSessionIdentifier> FWFControlSessionIdentifier::copy() const {
  return std::const_pointer_cast<FWFControlSessionIdentifier>(sharedAs<const FWFControlSessionIdentifier>());
}

std::string FWFControlSessionIdentifier::description() const {
  return PFFormat("<%@: %@>", className(), stringValue());
}

bool FWFControlSessionIdentifier::isEqual(const PFObject& other) const {
  auto* o = dynamic_cast<const FWFControlSessionIdentifier*>(&other);
  // Compares the groups by value, since two equal sessions usually hold separate group objects.
  return o && o->leaderIP_ == leaderIP_ && o->groupIdentifier_->isEqual(*groupIdentifier_);
}

std::size_t FWFControlSessionIdentifier::hash() const {
  return groupIdentifier_->hash() ^ (static_cast<std::size_t>(leaderIP_) << 1);
}

namespace {
constexpr const char* kGroupIdentifierKey = "groupIdentifier";
constexpr const char* kLeaderIPKey = "leaderIP";
}  // namespace

FWFControlSessionIdentifier::FWFControlSessionIdentifier(PFCoder& coder) {
  groupIdentifier_ = coder.decodeObjectOfClass<FWFControlGroupIdentifier>(kGroupIdentifierKey);
  const std::int64_t ip = coder.decodeInt64ForKey(kLeaderIPKey);
  // Skipped when the coder already has an error, so the first cause is kept. Address 0 is in
  // range, which is why a missing one is found through its key.
  if (!coder.error() && (!groupIdentifier_ || !coder.containsValueForKey(kLeaderIPKey) || ip < 0 || ip > 0xFFFFFFFFll))
    coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError,
                                                 {{PFLocalizedDescriptionKey, "The control session identifier is invalid."}}));
  if (coder.error() || !groupIdentifier_) {
    groupIdentifier_ = std::make_shared<FWFControlGroupIdentifier>(PFUUID(), 0);
    return;
  }
  leaderIP_ = static_cast<std::uint32_t>(ip);
}

void FWFControlSessionIdentifier::encodeWithCoder(PFCoder& coder) const {
  coder.encodeObject(groupIdentifier_, kGroupIdentifierKey);
  // Widened to 64 bits, so an address whose last octet is 128 or more stays positive and passes
  // the range check on decoding.
  coder.encodeInt64(leaderIP_, kLeaderIPKey);
}

/*
 * Turns a class-session or invitation advertisement into TXT record data and back. TXTRecordData()
 * writes version, address, flags and kind, plus the one key that belongs to the kind.
 * fromTXTRecordData() accepts a record when these agree and rebuilds the value through the same
 * factories, classSession() and invitation(). Whether sessionIdentifier or UUID counts depends on
 * kind, so code that reads them has to check kind first.
 */
#include "platform/lessonarykit/discovery/LSKClassSessionBeaconAdvertisement.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/discovery/LSKTXTRecord.h"

namespace {

// Accepts plain decimal from 0 to 65535 with a single spelling for each value: "0" passes, while
// "07", "+7" and empty text do not. The limit of five digits keeps the sum within 32 bits; "65536"
// gets through the loop and fails the range check after it.
std::optional<std::uint16_t> parseFlags(const std::string& text) {
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

LSKClassSessionBeaconAdvertisement LSKClassSessionBeaconAdvertisement::classSession(
    const FWFControlSessionIdentifierRef& identifier, std::uint16_t flags) {
  PF_PARAMETER_ASSERT(identifier != nullptr);
  LSKClassSessionBeaconAdvertisement advertisement;
  advertisement.kind = Kind::ClassSession;
  advertisement.sessionIdentifier = identifier;
  // Taken from the identifier so that the two agree; fromTXTRecordData() turns down a record in
  // which they differ.
  advertisement.IPAddress = identifier->leaderIP();
  advertisement.flags = flags;
  return advertisement;
}

LSKClassSessionBeaconAdvertisement LSKClassSessionBeaconAdvertisement::invitation(const PFUUID& UUID,
                                                                                  std::uint32_t IPAddress,
                                                                                  std::uint16_t flags) {
  LSKClassSessionBeaconAdvertisement advertisement;
  advertisement.kind = Kind::Invitation;
  advertisement.UUID = UUID;
  advertisement.IPAddress = IPAddress;
  advertisement.flags = flags;
  return advertisement;
}

PFData LSKClassSessionBeaconAdvertisement::TXTRecordData() const {
  LSKTXTRecord::Dictionary entries{{"v", PFDataFromString("1")},
                                   {"ip", PFDataFromString(FWFControlSessionIdentifier::dottedIPv4(IPAddress))},
                                   {"flags", PFDataFromString(std::to_string(flags))}};
  if (kind == Kind::ClassSession) {
    entries.emplace("kind", PFDataFromString("session"));
    // Needs an identifier, which classSession() has asserted.
    entries.emplace("session", PFDataFromString(sessionIdentifier->stringValue()));
  } else {
    entries.emplace("kind", PFDataFromString("invitation"));
    entries.emplace("uuid", PFDataFromString(UUID.UUIDString()));
  }
  auto data = LSKTXTRecord::dataFromDictionary(entries);
  PF_ASSERT(data.has_value(), "A beacon record must fit in a TXT record");
  return *data;
}

std::optional<LSKClassSessionBeaconAdvertisement> LSKClassSessionBeaconAdvertisement::fromTXTRecordData(
    const PFData& data) {
  auto entries = LSKTXTRecord::dictionaryFromData(data);
  if (!entries || LSKTXTRecord::stringValue(*entries, "v") != "1") return std::nullopt;
  auto ip = FWFControlSessionIdentifier::IPv4FromDotted(LSKTXTRecord::stringValue(*entries, "ip"));
  auto flags = parseFlags(LSKTXTRecord::stringValue(*entries, "flags"));
  if (!ip || !flags) return std::nullopt;
  const std::string kind = LSKTXTRecord::stringValue(*entries, "kind");
  // Presence is tested, not content: a record with both keys is refused whatever its kind, and so
  // is one whose key belongs to the other kind.
  const bool hasSession = entries->count("session") > 0;
  const bool hasUUID = entries->count("uuid") > 0;
  if (kind == "session" && hasSession && !hasUUID) {
    const std::string text = LSKTXTRecord::stringValue(*entries, "session");
    // Text longer than 128 bytes is refused before it is parsed.
    auto identifier = text.size() <= 128 ? FWFControlSessionIdentifier::initWithString(text) : nullptr;
    if (!identifier || identifier->leaderIP() != *ip) return std::nullopt;
    return classSession(identifier, *flags);
  }
  if (kind == "invitation" && hasUUID && !hasSession) {
    auto uuid = PFUUID::fromString(LSKTXTRecord::stringValue(*entries, "uuid"));
    if (!uuid) return std::nullopt;
    return invitation(*uuid, *ip, *flags);
  }
  return std::nullopt;
}

std::string LSKClassSessionBeaconAdvertisement::description() const {
  if (kind == Kind::ClassSession)
    return PFFormat("class session %@ flags %u", sessionIdentifier->stringValue(), static_cast<unsigned>(flags));
  return PFFormat("invitation %@ at %@ flags %u", UUID.UUIDString(), FWFControlSessionIdentifier::dottedIPv4(IPAddress), static_cast<unsigned>(flags));
}

// Compares what the kind uses, so a UUID left in a class session plays no part. Class sessions
// without an identifier are unequal, even when one is compared with itself.
bool LSKClassSessionBeaconAdvertisement::operator==(const LSKClassSessionBeaconAdvertisement& other) const {
  if (kind != other.kind || IPAddress != other.IPAddress || flags != other.flags) return false;
  if (kind == Kind::Invitation) return UUID == other.UUID;
  return sessionIdentifier && other.sessionIdentifier && sessionIdentifier->isEqual(*other.sessionIdentifier);
}

#pragma once
// What a class-session beacon shows, and how it travels in the TXT record of
// its DNS-SD record:
//   "v=1", "kind=session" or "kind=invitation", "session=<identifier text>"
//   (class session) or "uuid=<UUID>" (invitation), "ip=<a.b.c.d>" (the
//   leader's address) and "flags=<0..65535>".
// Reading takes the bytes as outside input: every key is checked and a
// record that is not exactly one of the two kinds is refused.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFUUID.h"
#include "platform/fleetwise/FWFControlSessionIdentifier.h"

struct LSKClassSessionBeaconAdvertisement {
  enum class Kind { ClassSession, Invitation };

  Kind kind = Kind::ClassSession;
  FWFControlSessionIdentifierRef sessionIdentifier;  // class session only
  PFUUID UUID;                                       // invitation only
  std::uint32_t IPAddress = 0;                       // as the session identifier keeps it: first octet in the low byte
  std::uint16_t flags = 0;
  // The name of the record it came in (set by the listener).
  std::string sourceName;

  static LSKClassSessionBeaconAdvertisement classSession(const FWFControlSessionIdentifierRef& identifier,
                                                         std::uint16_t flags);
  static LSKClassSessionBeaconAdvertisement invitation(const PFUUID& UUID, std::uint32_t IPAddress, std::uint16_t flags);

  PFData TXTRecordData() const;
  static std::optional<LSKClassSessionBeaconAdvertisement> fromTXTRecordData(const PFData& data);

  std::string description() const;
  // Equal in what they show (the source name is not compared).
  bool operator==(const LSKClassSessionBeaconAdvertisement& other) const;
};

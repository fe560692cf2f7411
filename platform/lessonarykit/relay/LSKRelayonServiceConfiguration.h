#pragma once
// Where this computer reaches the relay service, and as whom: a setting in
// the user-defaults suite "com.vorel.lessonary.relayon":
//   "RelayonServiceAddress"      "host:port" (IPv6 as "[::1]:port"); absent
//                                or empty: there is no relay service
//   "RelayonServiceCertificate"  DER of the service's certificate, the one
//                                certificate the connection trusts
//   "RelayonAccountIdentity"     keychain persistent ID of this computer's
//                                account identity (Library/Keychains)
// Without an address the relay path answers LSK error 39 "No relay service
// is set up on this computer."; an address with a missing or unreadable
// certificate or identity is an error that names the key.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"

inline constexpr const char* LSKRelayonServiceSuiteName = "com.vorel.lessonary.relayon";
inline constexpr const char* LSKRelayonServiceAddressKey = "RelayonServiceAddress";
inline constexpr const char* LSKRelayonServiceCertificateKey = "RelayonServiceCertificate";
inline constexpr const char* LSKRelayonAccountIdentityKey = "RelayonAccountIdentity";

struct LSKRelayonServiceConfiguration {
  std::string host;
  unsigned short port = 0;
  LSKCertificateRef serviceCertificate;
  LSKIdentityRef accountIdentity;

  // The setting as it stands, or nothing with the error (LSK 39 when unset).
  static std::optional<LSKRelayonServiceConfiguration> currentConfiguration(PFErrorRef* error);
  // "host:port" or "[v6]:port"; false for anything else (port 1..65535).
  static bool parseAddress(const std::string& text, std::string* host, unsigned short* port);
  // LSK 39 with the text above.
  static PFErrorRef noRelayServiceError();
};

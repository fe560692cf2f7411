/*
 * Reads the relay setting from user defaults and turns it into a ready configuration, or into an
 * error for the first part that fails. The address text is parsed first, then the certificate is
 * decoded, then the identity is looked up in the keychain. A configuration is handed out only once
 * these steps have succeeded, so its certificate and identity are not null.
 */
#include "platform/lessonarykit/relay/LSKRelayonServiceConfiguration.h"

#include <charconv>

#include "platform/foundation/PFUserDefaults.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

PFErrorRef LSKRelayonServiceConfiguration::noRelayServiceError() {
  return LSKErrorWithCodeAndUserInfo(LSKErrorServiceUnavailable,
                                     {{PFLocalizedDescriptionKey, "No relay service is set up on this computer."}});
}

bool LSKRelayonServiceConfiguration::parseAddress(const std::string& text, std::string* host, unsigned short* port) {
  std::string name;
  std::string rest;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    // The colon must follow the bracket directly. For "[::1]:443" the bracket closes at 4, so the
    // name is "::1" and the port text starts at 6; "[::1]443" is refused.
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
    name = text.substr(1, close - 1);
    rest = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    name = text.substr(0, colon);
    rest = text.substr(colon + 1);
    if (name.find(':') != std::string::npos) return false;  // IPv6 needs brackets
  }
  if (name.empty() || rest.empty()) return false;
  for (unsigned char c : name)
    if (c <= 0x20 || c >= 0x7F) return false;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // Parsing must use up the whole text, so "80x" fails although 80 was read. The outputs are
  // written only after this check, leaving the caller's values alone on failure.
  if (ec != std::errc() || end != rest.data() + rest.size() || value == 0 || value > 65535) return false;
  if (host) *host = name;
  if (port) *port = static_cast<unsigned short>(value);
  return true;
}

std::optional<LSKRelayonServiceConfiguration> LSKRelayonServiceConfiguration::currentConfiguration(PFErrorRef* error) {
  PFUserDefaults defaults(LSKRelayonServiceSuiteName);
  auto address = defaults.stringForKey(LSKRelayonServiceAddressKey);
  // The comma sets the error first and then yields the empty optional as the return value.
  if (!address || address->empty()) return PFSetError(error, noRelayServiceError()), std::nullopt;

  LSKRelayonServiceConfiguration configuration;
  if (!parseAddress(*address, &configuration.host, &configuration.port))
    return PFSetError(error, LSKInvalidParameterError(LSKRelayonServiceAddressKey)), std::nullopt;
  auto certificateData = defaults.dataForKey(LSKRelayonServiceCertificateKey);
  configuration.serviceCertificate = certificateData ? LSKCertificate::certificateWithData(*certificateData) : nullptr;
  if (!configuration.serviceCertificate)
    return PFSetError(error, LSKInvalidParameterError(LSKRelayonServiceCertificateKey)), std::nullopt;
  auto identityID = defaults.dataForKey(LSKRelayonAccountIdentityKey);
  configuration.accountIdentity =
      identityID ? LSKKeychainProvider::sharedProvider().keychain()->identityWithPersistentID(*identityID) : nullptr;
  if (!configuration.accountIdentity)
    return PFSetError(error, LSKInvalidParameterError(LSKRelayonAccountIdentityKey)), std::nullopt;
  return configuration;
}

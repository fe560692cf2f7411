#pragma once
// Turns a managed account (Vorel ID) into the address the relay service
// delivers to.

#include <optional>
#include <string>

class LSKRelayonAddressTranslator {
 public:
  virtual ~LSKRelayonAddressTranslator() = default;
  // Nothing for text that is no account.
  virtual std::optional<std::string> destinationAddressForVorelID(const std::string& vorelID) const = 0;
};

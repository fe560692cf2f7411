#pragma once
// The relay address of a managed account: "vorelid:" followed by the account
// in lower case, without surrounding white space ("Ann@School.example " gives
// "vorelid:ann@school.example"). Accounts are compared without case, so two
// spellings reach the same device. An empty account, or one holding white
// space or control characters inside, has no address.

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/relay/LSKRelayonAddressTranslator.h"

inline constexpr const char* LSKRelayonVorelIDAddressPrefix = "vorelid:";

class LSKConcreteRelayonAddressTranslator : public PFObject, public LSKRelayonAddressTranslator {
 public:
  std::optional<std::string> destinationAddressForVorelID(const std::string& vorelID) const override;
};

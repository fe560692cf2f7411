#pragma once
// The messages two relay connection terminals exchange through the relay
// service, as dictionaries:
//   {"KXTRelayonTerminalMessage": "invite",  "invitationIdentifier", "userInfo"}
//   {"KXTRelayonTerminalMessage": "cancel",  "invitationIdentifier"}
//   {"KXTRelayonTerminalMessage": "accept",  "invitationIdentifier", "connectionIdentifier"}
//   {"KXTRelayonTerminalMessage": "decline", "invitationIdentifier", "reason"}
// They come from other accounts, so reading one checks every field: a known
// kind, identifiers of 1 to 64 letters, digits and hyphens, a dictionary of
// user info for an invitation, a known reason for a decline. Anything else is
// no terminal message.

#include <optional>
#include <string>

#include "platform/foundation/PFValue.h"

inline constexpr const char* KXTRelayonTerminalMessageKindKey = "KXTRelayonTerminalMessage";

struct KXTRelayonTerminalMessage {
  enum class Kind { Invite, Cancel, Accept, Decline };
  enum class Reason { Declined, TimedOut, Untrusted, Busy };

  Kind kind = Kind::Invite;
  std::string invitationIdentifier;
  std::string connectionIdentifier;  // accept
  PFValue::Dictionary userInfo;      // invite
  Reason reason = Reason::Declined;  // decline

  PFValue::Dictionary dictionaryValue() const;
  // Nothing for a dictionary that is not a well-formed terminal message.
  static std::optional<KXTRelayonTerminalMessage> messageWithDictionary(const PFValue::Dictionary& dictionary);
  // Whether the dictionary claims to be a terminal message at all.
  static bool isTerminalMessage(const PFValue::Dictionary& dictionary);

  static bool isValidIdentifier(const std::string& identifier);
  static const char* nameOfReason(Reason reason);
};

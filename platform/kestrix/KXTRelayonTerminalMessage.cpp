/*
 * Turns relay terminal messages into dictionaries and back. Two tables pair each kind and each
 * reason with its wire name, and both directions go through them, so writer and reader agree on
 * the names. Reading is all or nothing: first the kind, then the invitation identifier, then the
 * field that kind carries, and the first failure yields no message. Writing checks nothing, so
 * identifiers must already satisfy the reader's rule.
 */
#include "platform/kestrix/KXTRelayonTerminalMessage.h"

#include <array>
#include <utility>

namespace {
constexpr const char* kInvitationIdentifierKey = "invitationIdentifier";
constexpr const char* kConnectionIdentifierKey = "connectionIdentifier";
constexpr const char* kUserInfoKey = "userInfo";
constexpr const char* kReasonKey = "reason";
constexpr std::size_t kMaximumIdentifierLength = 64;

constexpr std::array<std::pair<KXTRelayonTerminalMessage::Kind, const char*>, 4> kKinds{{
    {KXTRelayonTerminalMessage::Kind::Invite, "invite"},
    {KXTRelayonTerminalMessage::Kind::Cancel, "cancel"},
    {KXTRelayonTerminalMessage::Kind::Accept, "accept"},
    {KXTRelayonTerminalMessage::Kind::Decline, "decline"},
}};
constexpr std::array<std::pair<KXTRelayonTerminalMessage::Reason, const char*>, 4> kReasons{{
    {KXTRelayonTerminalMessage::Reason::Declined, "declined"},
    {KXTRelayonTerminalMessage::Reason::TimedOut, "timedOut"},
    {KXTRelayonTerminalMessage::Reason::Untrusted, "untrusted"},
    {KXTRelayonTerminalMessage::Reason::Busy, "busy"},
}};

// Null stands for a missing key and for a value that gives no string, so callers refuse both
// alike.
const std::string* stringAt(const PFValue::Dictionary& dictionary, const char* key) {
  auto it = dictionary.find(key);
  return it == dictionary.end() ? nullptr : it->second.stringValue();
}
}  // namespace

// The ranges are spelled out, so the locale has no say as it would with isalnum. A 36-character
// hyphenated UUID passes; 65 letters or a name with an underscore do not.
bool KXTRelayonTerminalMessage::isValidIdentifier(const std::string& identifier) {
  if (identifier.empty() || identifier.size() > kMaximumIdentifierLength) return false;
  for (unsigned char c : identifier) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

const char* KXTRelayonTerminalMessage::nameOfReason(Reason reason) {
  for (const auto& [value, name] : kReasons)
    if (value == reason) return name;
  // Reached only by a value outside the table. The reader knows this name, while an unknown one
  // would make it refuse the whole decline.
  return "declined";
}

// Looks at the key alone: a dictionary whose kind is "ping" passes here, yet messageWithDictionary
// returns nothing for it.
bool KXTRelayonTerminalMessage::isTerminalMessage(const PFValue::Dictionary& dictionary) {
  return dictionary.contains(KXTRelayonTerminalMessageKindKey);
}

PFValue::Dictionary KXTRelayonTerminalMessage::dictionaryValue() const {
  PFValue::Dictionary dictionary;
  for (const auto& [value, name] : kKinds)
    if (value == kind) dictionary[KXTRelayonTerminalMessageKindKey] = name;
  dictionary[kInvitationIdentifierKey] = invitationIdentifier;
  switch (kind) {
    case Kind::Invite: dictionary[kUserInfoKey] = userInfo; break;
    case Kind::Accept: dictionary[kConnectionIdentifierKey] = connectionIdentifier; break;
    case Kind::Decline: dictionary[kReasonKey] = nameOfReason(reason); break;
    case Kind::Cancel: break;
  }
  return dictionary;
}

std::optional<KXTRelayonTerminalMessage> KXTRelayonTerminalMessage::messageWithDictionary(
    const PFValue::Dictionary& dictionary) {
  const std::string* kindName = stringAt(dictionary, KXTRelayonTerminalMessageKindKey);
  if (!kindName) return std::nullopt;
  KXTRelayonTerminalMessage message;
  // The kind starts as Invite, so this flag is what tells an unknown name from a real invite.
  bool known = false;
  for (const auto& [value, name] : kKinds)
    if (*kindName == name) {
      message.kind = value;
      known = true;
    }
  if (!known) return std::nullopt;

  const std::string* invitation = stringAt(dictionary, kInvitationIdentifierKey);
  if (!invitation || !isValidIdentifier(*invitation)) return std::nullopt;
  message.invitationIdentifier = *invitation;

  // Only the field of the message's own kind is read; a cancel that also carries userInfo is
  // accepted without it.
  switch (message.kind) {
    case Kind::Invite: {
      auto it = dictionary.find(kUserInfoKey);
      if (it == dictionary.end()) break;  // no user info is an empty one
      const PFValue::Dictionary* userInfo = it->second.dictionaryValue();
      if (!userInfo) return std::nullopt;
      message.userInfo = *userInfo;
      break;
    }
    case Kind::Accept: {
      const std::string* connection = stringAt(dictionary, kConnectionIdentifierKey);
      if (!connection || !isValidIdentifier(*connection)) return std::nullopt;
      message.connectionIdentifier = *connection;
      break;
    }
    case Kind::Decline: {
      const std::string* reason = stringAt(dictionary, kReasonKey);
      // A decline without a reason is refused, not read as the default Declined.
      if (!reason) return std::nullopt;
      bool knownReason = false;
      for (const auto& [value, name] : kReasons)
        if (*reason == name) {
          message.reason = value;
          knownReason = true;
        }
      if (!knownReason) return std::nullopt;
      break;
    }
    case Kind::Cancel: break;
  }
  return message;
}

/*
 * Converts relay messages to and from binary property list frames. Writing builds a dictionary
 * from the fields the message's type uses, encodes it and checks the size. Reading goes the other
 * way: size, parse, type name, then the fields of that type through small readers that each check
 * one part of the dictionary. Both directions share the name table and the size limit, and reading
 * ends by writing the message once more as a last check.
 */
#include "platform/lessonarykit/relay/LSKRelayonWireMessage.h"

#include <array>
#include <utility>

#include "platform/foundation/PFPropertyList.h"
#include "platform/kestrix/KXTRelayonTerminalMessage.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
// Values up to this bound fit a signed 64-bit integer, so the casts between the field and the
// property list's integer keep the number unchanged.
constexpr std::int64_t kMaximumMessageIdentifier = std::int64_t(1) << 53;
constexpr long kMaximumCode = 100000;
constexpr std::size_t kMaximumReasonLength = 1024;

using Type = LSKRelayonWireMessage::Type;
// Used in both directions, so a new type needs a row here as well as a case in both switches;
// without the row it would be written as "?". The array's count must match the rows, since a spare
// slot would hold a null name that the comparison while reading cannot take.
constexpr std::array<std::pair<Type, const char*>, 9> kTypes{{
    {Type::Hello, "hello"},
    {Type::Welcome, "welcome"},
    {Type::Join, "join"},
    {Type::Spliced, "spliced"},
    {Type::Send, "send"},
    {Type::Deliver, "deliver"},
    {Type::Accepted, "accepted"},
    {Type::Refused, "refused"},
    {Type::Goodbye, "goodbye"},
}};

const PFValue* valueAt(const PFValue::Dictionary& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? nullptr : &it->second;
}

// An absent key passes only when the address is optional, and then leaves `out` as it was. A key
// that is present must hold a valid address even when optional: an "account" that is empty or a
// number fails the whole message instead of counting as absent.
bool readAddress(const PFValue::Dictionary& d, const char* key, std::string& out, bool required) {
  const PFValue* v = valueAt(d, key);
  if (!v) return !required;
  const std::string* s = v->stringValue();
  if (!s || !LSKRelayonWireMessage::isValidAddress(*s)) return false;
  out = *s;
  return true;
}

bool readIdentifier(const PFValue::Dictionary& d, const char* key, std::string& out) {
  const PFValue* v = valueAt(d, key);
  const std::string* s = v ? v->stringValue() : nullptr;
  if (!s || !KXTRelayonTerminalMessage::isValidIdentifier(*s)) return false;
  out = *s;
  return true;
}

bool readMessageIdentifier(const PFValue::Dictionary& d, std::uint64_t& out) {
  const PFValue* v = valueAt(d, "messageIdentifier");
  if (!v || !v->isInteger()) return false;
  auto n = v->integerValue();
  // Checked while the number is still signed; after the cast a -1 would look like a huge
  // identifier.
  if (!n || *n < 1 || *n > kMaximumMessageIdentifier) return false;
  out = static_cast<std::uint64_t>(*n);
  return true;
}

// The code is stored before the reason is checked, so it may be set even when this answers false.
// The caller drops the whole message in that case. A missing reason is fine and leaves the text
// empty.
bool readCodeAndReason(const PFValue::Dictionary& d, long& code, std::string& reason) {
  const PFValue* c = valueAt(d, "code");
  if (!c || !c->isInteger()) return false;
  auto n = c->integerValue();
  if (!n || *n < 0 || *n > kMaximumCode) return false;
  code = static_cast<long>(*n);
  const PFValue* r = valueAt(d, "reason");
  if (!r) return true;
  const std::string* s = r->stringValue();
  if (!s || s->size() > kMaximumReasonLength) return false;
  for (unsigned char ch : *s)
    if (ch < 0x20 || ch == 0x7F) return false;  // a reason is one line of text
  reason = *s;
  return true;
}

bool readBody(const PFValue::Dictionary& d, PFValue::Dictionary& out) {
  const PFValue* v = valueAt(d, "body");
  const PFValue::Dictionary* body = v ? v->dictionaryValue() : nullptr;
  if (!body) return false;
  out = *body;
  return true;
}

bool readVersion(const PFValue::Dictionary& d) {
  const PFValue* v = valueAt(d, "version");
  // The integer comes back as an optional, and an empty one compares unequal to the version, so it
  // is refused too. A version 2 frame fails here, as there is no range of accepted versions.
  return v && v->isInteger() && v->integerValue() == LSKRelayonWireMessage::kVersion;
}
}  // namespace

const char* LSKRelayonWireMessage::nameOfType(Type type) {
  for (const auto& [value, name] : kTypes)
    if (value == type) return name;
  return "?";
}

bool LSKRelayonWireMessage::isValidAddress(const std::string& address) {
  if (address.empty() || address.size() > kMaximumAddressLength) return false;
  // Leaves the bytes 0x21 to 0x7E. A space (0x20) is refused, and so is an accented letter, whose
  // UTF-8 bytes are 0x80 or above.
  for (unsigned char c : address)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

std::optional<PFData> LSKRelayonWireMessage::frameData(PFErrorRef* error) const {
  PFValue::Dictionary d;
  d["type"] = nameOfType(type);
  // For optional fields. An empty claim has to be left out, because the reading side refuses an
  // address that is present but empty. Required fields are set directly and written as they stand.
  auto put = [&d](const char* key, const std::string& value) {
    if (!value.empty()) d[key] = value;
  };
  switch (type) {
    case Type::Hello:
      d["version"] = kVersion;
      put("account", account);
      break;
    case Type::Welcome: d["account"] = account; break;
    case Type::Join:
      d["version"] = kVersion;
      d["connectionIdentifier"] = connectionIdentifier;
      d["peer"] = peer;
      put("account", account);
      break;
    case Type::Spliced:
      d["connectionIdentifier"] = connectionIdentifier;
      d["peer"] = peer;
      break;
    case Type::Send:
      d["messageIdentifier"] = static_cast<std::int64_t>(messageIdentifier);
      d["to"] = to;
      d["body"] = body;
      put("from", from);
      break;
    case Type::Deliver:
      d["from"] = from;
      d["to"] = to;
      d["body"] = body;
      break;
    case Type::Accepted: d["messageIdentifier"] = static_cast<std::int64_t>(messageIdentifier); break;
    case Type::Refused:
      d["messageIdentifier"] = static_cast<std::int64_t>(messageIdentifier);
      d["code"] = static_cast<std::int64_t>(code);
      put("reason", reason);
      break;
    case Type::Goodbye:
      d["code"] = static_cast<std::int64_t>(code);
      put("reason", reason);
      break;
  }
  auto data = PFPropertyList::dataWithPropertyList(PFValue(std::move(d)), PFPropertyListFormat::Binary);
  if (!data) {
    PFSetError(error, data.error());
    return std::nullopt;
  }
  // The size is known only after encoding. The limit is 524288 bytes and a frame of exactly that
  // size still passes, the same bound the reader applies. The error names "body".
  if (data.value().size() > kMaximumFrameBytes) {
    PFSetError(error, LSKInvalidParameterError("body"));
    return std::nullopt;
  }
  return std::move(data).value();
}

std::optional<LSKRelayonWireMessage> LSKRelayonWireMessage::messageWithFrameData(const PFData& frame) {
  // Tested before parsing, so an oversized frame costs no parser work.
  if (frame.size() > kMaximumFrameBytes) return std::nullopt;
  PFPropertyListLimits limits;
  limits.maxBytes = kMaximumFrameBytes;
  limits.maxDepth = 32;
  limits.maxObjects = 16384;
  PFPropertyListFormat format;
  auto parsed = PFPropertyList::propertyListWithData(frame, &format, limits);
  // The format is looked at only after a successful parse. A property list in another format, such
  // as XML, is refused even if its content would fit.
  if (!parsed || format != PFPropertyListFormat::Binary) return std::nullopt;
  const PFValue::Dictionary* d = parsed.value().dictionaryValue();
  if (!d) return std::nullopt;
  const PFValue* typeValue = valueAt(*d, "type");
  const std::string* typeName = typeValue ? typeValue->stringValue() : nullptr;
  if (!typeName) return std::nullopt;

  LSKRelayonWireMessage m;
  bool known = false;
  for (const auto& [value, name] : kTypes)
    if (*typeName == name) {
      m.type = value;
      known = true;
    }
  if (!known) return std::nullopt;

  bool ok = false;
  // Each chain stops at the first field that fails. Fields may already be filled in by then, but
  // the message is local and is dropped below. Keys that the type does not use are not looked at,
  // so they neither fail the frame nor reach the message.
  switch (m.type) {
    case Type::Hello: ok = readVersion(*d) && readAddress(*d, "account", m.account, false); break;
    case Type::Welcome: ok = readAddress(*d, "account", m.account, true); break;
    case Type::Join:
      ok = readVersion(*d) && readIdentifier(*d, "connectionIdentifier", m.connectionIdentifier) &&
           readAddress(*d, "peer", m.peer, true) && readAddress(*d, "account", m.account, false);
      break;
    case Type::Spliced:
      ok = readIdentifier(*d, "connectionIdentifier", m.connectionIdentifier) && readAddress(*d, "peer", m.peer, true);
      break;
    case Type::Send:
      ok = readMessageIdentifier(*d, m.messageIdentifier) && readAddress(*d, "to", m.to, true) && readBody(*d, m.body) &&
           readAddress(*d, "from", m.from, false);
      break;
    case Type::Deliver:
      ok = readAddress(*d, "from", m.from, true) && readAddress(*d, "to", m.to, true) && readBody(*d, m.body);
      break;
    case Type::Accepted: ok = readMessageIdentifier(*d, m.messageIdentifier); break;
    case Type::Refused: ok = readMessageIdentifier(*d, m.messageIdentifier) && readCodeAndReason(*d, m.code, m.reason); break;
    case Type::Goodbye: ok = readCodeAndReason(*d, m.code, m.reason); break;
  }
  if (!ok) return std::nullopt;
  // What could not be written again (a key with a NUL byte, a date out of the
  // writer's range) could not be passed on either: not a message.
  if (!m.frameData()) return std::nullopt;
  return m;
}

#pragma once
// The frames between an account and the relay service (lessonary-relay),
// one binary property list dictionary each, with "type":
//   hello    account -> service  first frame of a message session
//            {"version": 1, "account"?: the address the account claims}
//   welcome  service -> account  {"account": the address the service authenticated}
//   join     account -> service  first frame of a spliced connection
//            {"version": 1, "connectionIdentifier", "peer", "account"?}
//   spliced  service -> account  {"connectionIdentifier", "peer"}; every later
//            frame of the connection is the peer's, untouched
//   send     account -> service  {"messageIdentifier", "to", "body", "from"?}
//   deliver  service -> account  {"from": authenticated sender, "to", "body"}
//   accepted service -> account  {"messageIdentifier"}
//   refused  service -> account  {"messageIdentifier", "code", "reason"}
//   goodbye  service -> account  {"code", "reason"}, then the service closes
// Claims ("account", "from") are optional; the service refuses one that is
// not the authenticated account, and never takes a sender from a frame.
//
// Frames come from the other side of a network, so reading checks everything
// and answers nothing for a frame that is not exactly one of these: a known
// type, addresses of 1 to 256 printable ASCII characters without spaces,
// identifiers as the terminal's (letters, digits, hyphens, at most 64),
// message identifiers from 1 to 2^53, codes within 0..100000, reasons of at
// most 1024 bytes without control characters, a body that is a dictionary, a
// document within kMaximumFrameBytes, 32 levels and 16384 values, and nothing
// that could not be written again as it was read.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

struct LSKRelayonWireMessage {
  enum class Type { Hello, Welcome, Join, Spliced, Send, Deliver, Accepted, Refused, Goodbye };
  static constexpr long kVersion = 1;
  static constexpr std::size_t kMaximumFrameBytes = 512u * 1024u;
  static constexpr std::size_t kMaximumAddressLength = 256;

  Type type = Type::Hello;
  std::string account;               // hello, join (claims), welcome
  std::string connectionIdentifier;  // join, spliced
  std::string peer;                  // join, spliced
  std::uint64_t messageIdentifier = 0;  // send, accepted, refused
  std::string from;                  // deliver (authenticated), send (claim)
  std::string to;                    // send, deliver
  PFValue::Dictionary body;          // send, deliver
  long code = 0;                     // refused, goodbye
  std::string reason;                // refused, goodbye

  // Nothing (and an error) for a message that cannot be written in a frame.
  std::optional<PFData> frameData(PFErrorRef* error = nullptr) const;
  // Nothing for a frame that is no well-formed message.
  static std::optional<LSKRelayonWireMessage> messageWithFrameData(const PFData& frame);

  static bool isValidAddress(const std::string& address);
  static const char* nameOfType(Type type);
};

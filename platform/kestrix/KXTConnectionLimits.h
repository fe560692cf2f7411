#pragma once
// The bounds every task connection lives within, whatever its byte stream
// (Unix-domain, TCP, TLS): they are enforced by the framed transport, the
// task session and the listeners, not by the streams.
//
// A process has one set (processLimits()); a host may replace it at start,
// typically from the LESSONARY_CONNECTION_LIMITS setting, a comma-separated
// list of name=value pairs with the member names below
// ("helloTimeout=2,maximumTasksInFlightPerSession=8"). Times are seconds.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/PFError.h"

struct KXTConnectionLimits {
  // From the connection's start until the peer's hello has been read.
  double helloTimeout = 5.0;
  // From the start of securing a connection (KXTRemoteTransport::resume or
  // its first open) until the TLS handshake has finished.
  double handshakeTimeout = 10.0;
  // From the first byte of a frame until its last.
  double frameTimeout = 30.0;
  // The largest frame sent or accepted.
  std::size_t maximumFrameSize = 16u * 1024u * 1024u;
  // Bytes held for incoming frames, by one connection and by all together.
  std::size_t maximumBufferedBytesPerConnection = 16u * 1024u * 1024u + 64u * 1024u;
  std::size_t maximumBufferedBytesTotal = 128u * 1024u * 1024u;
  // Reading pauses while more than this waits to be written to the peer.
  std::size_t maximumQueuedWriteBytes = 1024u * 1024u;
  // Requests of one session running at once; reading pauses at the bound.
  std::size_t maximumTasksInFlightPerSession = 16;
  // Accepted connections alive at once; the listeners also keep this below
  // the descriptor limit (see maximumConnectionsForDescriptorLimit).
  std::size_t maximumConnections = 1024;
  // The Unix-domain (local, admin) connections' own budget, apart from the
  // above: network peers never use it up, and the local ones never count
  // against the network's (see maximumLocalConnectionsForDescriptorLimit).
  std::size_t maximumLocalConnections = 64;

  // The set in force. Main thread.
  static const KXTConnectionLimits& processLimits();
  static void setProcessLimits(const KXTConnectionLimits& limits);

  // `text` applied over `base`; nothing (with error 2 naming the entry) for
  // an unknown name or a value that is not a positive number.
  static std::optional<KXTConnectionLimits> limitsFromSetting(const std::string& text, const KXTConnectionLimits& base,
                                                              PFErrorRef* error);

  // maximumConnections, lowered so that accepted connections leave room
  // under the soft descriptor limit for the files and sockets of the rest of
  // the process.
  std::size_t maximumConnectionsForDescriptorLimit() const;
  // maximumLocalConnections, lowered to half of what the descriptor limit
  // leaves the network (at least one), so that under a low descriptor limit
  // local peers alone never run the process out of descriptors.
  std::size_t maximumLocalConnectionsForDescriptorLimit() const;
};

#pragma once
// The file a publication of the one-machine folder is: a small JSON object
//   {"version": 1, "type": "_x._tcp", "domain": "local.", "name": "...",
//    "hostName": "localhost", "addresses": ["127.0.0.1"], "port": 1234,
//    "txt": "<base64 of the TXT record>"}
// Any process of the user may write into the folder, so the reader takes the
// bytes as outside input: size, kinds, ranges, names, addresses and the TXT
// record are all checked, and anything else is an error, never a crash.

#include <optional>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/lessonarykit/discovery/LSKDiscoveryBackend.h"

struct LSKDiscoveryFileRecord {
  static constexpr std::size_t kMaximumFileSize = 32 * 1024;
  static constexpr std::size_t kMaximumAddresses = 16;

  LSKServiceIdentity service;
  LSKResolvedService resolved;

  std::optional<PFData> encode(PFErrorRef* error = nullptr) const;
  // Fails with PFCocoaErrorDomain 259 (the file is not in the right format),
  // the reason under PFLocalizedFailureReasonErrorKey.
  static std::optional<LSKDiscoveryFileRecord> decode(const PFData& bytes, PFErrorRef* error = nullptr);
};

#pragma once
// The TXT record of a DNS-SD service: "key=value" strings, each preceded by
// its length in one byte. Both backends carry the same bytes.
//
// Reading is for outside bytes and never trusts them: a length that runs
// past the end makes the whole record unreadable; empty strings are
// skipped; a string without "=" is a key with no value; keys compare
// without regard to ASCII case and only the first of a repeated key counts;
// a key that is empty or holds bytes outside printable ASCII is skipped.

#include <map>
#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"

class LSKTXTRecord {
 public:
  // Keys lower-cased; an absent value is an empty one.
  using Dictionary = std::map<std::string, PFData>;

  static constexpr std::size_t kMaximumSize = 8900;

  // The bytes of `dictionary`, keys in order. Fails (LSKNetServicesBadArgumentError)
  // for an empty key, a key with "=" or a byte outside printable ASCII, a
  // string longer than 255 bytes, or more than kMaximumSize in all. An empty
  // dictionary gives the one empty string DNS needs.
  static std::optional<PFData> dataFromDictionary(const Dictionary& dictionary, PFErrorRef* error = nullptr);
  // The entries of `data`; nothing for bytes that are not a TXT record or
  // are longer than kMaximumSize.
  static std::optional<Dictionary> dictionaryFromData(const PFData& data);

  static std::string stringValue(const Dictionary& dictionary, const std::string& key);
};

/*
 * Writes and reads the length-prefixed strings of a TXT record. Writing is strict and stops at the
 * first bad entry with an error; reading skips odd entries and gives up only when the record is
 * too long or a length overruns it.
 */
#include "platform/lessonarykit/discovery/LSKTXTRecord.h"

#include "platform/lessonarykit/discovery/LSKNetServicesError.h"

namespace {

bool isKeyByte(std::uint8_t c) { return c >= 0x20 && c <= 0x7E && c != '='; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool fail(PFErrorRef* error, const std::string& text) {
  return PFSetError(error, LSKNetServicesErrorFromDictionary(
                               LSKNetServicesErrorDictionary(LSKNetServicesBadArgumentError, text)));
}

}  // namespace

std::optional<PFData> LSKTXTRecord::dataFromDictionary(const Dictionary& dictionary, PFErrorRef* error) {
  PFData out;
  for (const auto& [key, value] : dictionary) {
    if (key.empty()) return fail(error, "A TXT record key is empty."), std::nullopt;
    for (char c : key)
      if (!isKeyByte(static_cast<std::uint8_t>(c)))
        return fail(error, "A TXT record key holds a character that is not allowed."), std::nullopt;
    // The length counts the "=" but not the length byte itself: key "v" with value "1" becomes 3,
    // 'v', '=', '1'.
    const std::size_t length = key.size() + 1 + value.size();
    if (length > 255) return fail(error, "A TXT record entry is longer than 255 bytes."), std::nullopt;
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), key.begin(), key.end());
    out.push_back('=');
    out.insert(out.end(), value.begin(), value.end());
    if (out.size() > kMaximumSize) return fail(error, "The TXT record is too long."), std::nullopt;
  }
  // A single zero length byte is the empty string; reading it back gives an empty dictionary.
  if (out.empty()) out.push_back(0);
  return out;
}

std::optional<LSKTXTRecord::Dictionary> LSKTXTRecord::dictionaryFromData(const PFData& data) {
  if (data.size() > kMaximumSize) return std::nullopt;
  Dictionary result;
  std::size_t i = 0;
  while (i < data.size()) {
    const std::size_t length = data[i++];
    // The index has already moved past the length byte and is at most the size, so the subtraction
    // cannot wrap. Adding the length to the index instead would need its own bounds check.
    if (length > data.size() - i) return std::nullopt;
    const std::uint8_t* entry = data.data() + i;
    i += length;
    std::size_t keyLength = 0;
    while (keyLength < length && entry[keyLength] != '=') ++keyLength;
    // Both an empty string and one that starts with "=" end up here.
    if (keyLength == 0) continue;
    std::string key;
    bool valid = true;
    for (std::size_t k = 0; k < keyLength && valid; ++k) {
      valid = isKeyByte(entry[k]);
      key += lower(static_cast<char>(entry[k]));
    }
    // A skipped string reserves nothing, so a later valid one with the same key still counts.
    if (!valid || result.count(key)) continue;
    PFData value;
    // "key" and "key=" both give an empty value. Writing adds the "=", so a bare key of 255 bytes
    // can be read but not written again.
    if (keyLength < length) value.assign(entry + keyLength + 1, entry + length);
    result.emplace(std::move(key), std::move(value));
  }
  return result;
}

// The lookup is exact, so for a dictionary that was read the key must be given in lower case. A
// missing key gives an empty string.
std::string LSKTXTRecord::stringValue(const Dictionary& dictionary, const std::string& key) {
  auto it = dictionary.find(key);
  return it == dictionary.end() ? std::string() : PFStringFromData(it->second);
}

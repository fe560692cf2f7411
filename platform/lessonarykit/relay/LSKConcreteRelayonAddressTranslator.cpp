/*
 * Turns an account name into its one canonical relay address, so that callers can compare
 * addresses with plain string equality. The ends are trimmed first, then each byte is checked and
 * lowered.
 */
#include "platform/lessonarykit/relay/LSKConcreteRelayonAddressTranslator.h"

#include <string_view>

namespace {
bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::optional<std::string> LSKConcreteRelayonAddressTranslator::destinationAddressForVorelID(
    const std::string& vorelID) const {
  std::string_view text(vorelID);
  while (!text.empty() && isSpace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;

  std::string address(LSKRelayonVorelIDAddressPrefix);
  address.reserve(address.size() + text.size());
  for (unsigned char c : text) {
    // The ends are already trimmed, so a space found here lies inside: "ann lee" has no address.
    // Bytes from 0x80 up pass, which keeps UTF-8 text intact.
    if (isSpace(c) || c < 0x20 || c == 0x7F) return std::nullopt;
    // ASCII letters only: the bytes of other characters are left as they are.
    address.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
  }
  return address;
}

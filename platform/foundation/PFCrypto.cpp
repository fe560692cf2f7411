/*
 * Turns bytes into base64 or hex text and back, hashes them through OpenSSL and draws random bytes
 * from the kernel. The PFData overloads view the vector's bytes without copying and hand over to
 * the string_view ones, and the hex digests chain a hash into the hex encoder. Both decoders give
 * up at the first invalid character, so a caller gets either the whole result or nothing.
 */
#include "platform/foundation/PFCrypto.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>

namespace {

// Borrows the vector's storage, so the result is valid only while `d` lives and is not resized.
std::string_view view(const PFData& d) { return {reinterpret_cast<const char*>(d.data()), d.size()}; }

// -1 marks a character outside the alphabet. '=' is one of them, which is how misplaced padding is
// caught.
int base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// EVP_Digest writes straight into the vector, so it must already have the algorithm's full size
// before the call.
PFData digest(const EVP_MD* md, std::string_view bytes) {
  PFData out(EVP_MD_get_size(md));
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, md, nullptr);
  out.resize(length);
  return out;
}

}  // namespace

std::string PFBase64Encode(std::string_view bytes) {
  // Each started group of 3 bytes becomes 4 characters: 4 bytes give 4 * ((4 + 2) / 3) = 8.
  // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string PFBase64Encode(const PFData& data) { return PFBase64Encode(view(data)); }

std::optional<PFData> PFBase64Decode(std::string_view text) {
  // Validated here because OpenSSL's block decoder skips whitespace and is
  // loose about padding.
  if (text.size() % 4 != 0) return std::nullopt;
  // At most two trailing '=' count as padding. In "A===" padding is 2, so the second character is
  // looked up as a digit and rejected.
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  PFData out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const std::size_t digits = last ? 4 - padding : 4;
    std::uint32_t group = 0;
    // Four 6-bit values fill a 24-bit group from the top, and padded places add zeros so the bytes
    // keep their shifts. "TWE=" gives 19, 22, 4 and 0, whose top two bytes are 0x4D and 0x61.
    for (std::size_t k = 0; k < 4; ++k) {
      int v = 0;
      if (k < digits) {
        v = base64Value(static_cast<unsigned char>(text[i + k]));
        if (v < 0) return std::nullopt;
      }
      group = (group << 6) | static_cast<std::uint32_t>(v);
    }
    // Two digits carry 12 bits for one byte, so the 4 spare bits must be zero. Otherwise "TQ=="
    // and "TR==" would both decode to 0x4D.
    if (digits == 2 && (group & 0xFFFF) != 0) return std::nullopt;
    if (digits == 3 && (group & 0xFF) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (digits >= 3) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (digits == 4) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

std::string PFHexEncode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0x0F]);
  }
  return out;
}

std::string PFHexEncode(const PFData& data) { return PFHexEncode(view(data)); }

std::optional<PFData> PFHexDecode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  PFData out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hexValue(static_cast<unsigned char>(text[i]));
    const int lo = hexValue(static_cast<unsigned char>(text[i + 1]));
    if (hi < 0 || lo < 0) return std::nullopt;
    // The first digit is the high half: "4f" gives 4 << 4 | 15 = 79.
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

PFData PFSHA1(std::string_view bytes) { return digest(EVP_sha1(), bytes); }
PFData PFSHA1(const PFData& data) { return PFSHA1(view(data)); }
PFData PFSHA256(std::string_view bytes) { return digest(EVP_sha256(), bytes); }
PFData PFSHA256(const PFData& data) { return PFSHA256(view(data)); }
std::string PFSHA1Hex(std::string_view bytes) { return PFHexEncode(PFSHA1(bytes)); }
std::string PFSHA256Hex(std::string_view bytes) { return PFHexEncode(PFSHA256(bytes)); }

PFResult<PFData> PFSecureRandomBytes(std::size_t count) {
  PFData out(count);
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so each pass goes
  // on after the bytes already filled.
  while (filled < count) {
    const ssize_t n = getrandom(out.data() + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return PFError::posixError(errno);
    }
    filled += static_cast<std::size_t>(n);
  }
  return out;
}

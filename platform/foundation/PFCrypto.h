#pragma once
// Encodings and digests: base64, hex, SHA-1, SHA-256, and secure random bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFResult.h"

// Standard base64 with padding, no line breaks.
std::string PFBase64Encode(const PFData& data);
std::string PFBase64Encode(std::string_view bytes);
// Nothing for text that is not canonical padded base64: a character outside
// the alphabet (whitespace included), a length that is not a multiple of 4,
// misplaced padding, or padding bits that are not zero.
std::optional<PFData> PFBase64Decode(std::string_view text);

// Lower-case hex.
std::string PFHexEncode(const PFData& data);
std::string PFHexEncode(std::string_view bytes);
// Accepts either case; nothing for an odd length or a non-hex character.
std::optional<PFData> PFHexDecode(std::string_view text);

PFData PFSHA1(std::string_view bytes);
PFData PFSHA1(const PFData& data);
PFData PFSHA256(std::string_view bytes);
PFData PFSHA256(const PFData& data);
// The digests as lower-case hex.
std::string PFSHA1Hex(std::string_view bytes);
std::string PFSHA256Hex(std::string_view bytes);

// `count` bytes from the kernel's random source (getrandom); an error only if
// the kernel refuses.
PFResult<PFData> PFSecureRandomBytes(std::size_t count);

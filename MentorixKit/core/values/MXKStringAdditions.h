#pragma once
// Text helpers: IPv4 addresses as integers, random addresses, and file names
// made safe from outside text.

#include <cstdint>
#include <string>
#include <string_view>

// a.b.c.d as a + b·2^8 + c·2^16 + d·2^24 (the address bytes in network order
// read as one little-endian 32-bit value). Text that is not an IPv4 address
// gives 0, with an error logged.
std::int64_t mxk_IPAddressIntegerValue(std::string_view text);
// "%u.%u.%u.%u" of four uniform bytes.
std::string mxk_randomIPv4AddressString();

// Exactly one safe file name: each of / \ ? % * | " < > : , & becomes the
// replacement; newlines (also U+0085, U+2028, U+2029) are removed; other
// control characters become the replacement; ".." and leading dots are
// replaced too (removed with an empty replacement); bytes that are not UTF-8
// become "_"; the result is at most 255 bytes and never empty ("_").
std::string mxk_stringBySanitizingFileNameWithReplacement(std::string_view name, std::string_view replacement);
inline std::string mxk_stringBySanitizingFileName(std::string_view name) {
  return mxk_stringBySanitizingFileNameWithReplacement(name, "");
}

#pragma once
// String helpers.

#include <string>
#include <string_view>

// Whether `string` starts with `prefix` when both are case-folded (full
// Unicode folding, so "STRASSE" starts with "straß"). An empty prefix is a
// prefix of every string.
bool lsk_hasCaseInsensitivePrefix(std::string_view string, std::string_view prefix);

// The SHA-1 digest of the string's UTF-8 bytes as 40 lower-case hex digits.
// Used for file and cache keys, never for security.
std::string lsk_sha1Hash(std::string_view string);

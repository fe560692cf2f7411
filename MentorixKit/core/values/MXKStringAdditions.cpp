/*
 * Converts between text and IPv4 addresses and turns arbitrary text into a single file name. The
 * sanitizer works in passes whose order matters: first a byte scan that drops or replaces
 * characters, then the removal of double and leading dots, which the scan's replacements may have
 * created, and last the limits on encoding and length.
 */
#include "MentorixKit/core/values/MXKStringAdditions.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFPath.h"

namespace {
void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  // The search resumes after the inserted text, so a replacement that itself contains the pattern
  // cannot loop forever.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}
}  // namespace

std::int64_t mxk_IPAddressIntegerValue(std::string_view text) {
  const std::string address(text);
  if (address.find('\0') != std::string::npos) {
    mxk_lessonaryGeneral().error("String is not a valid IP address");
    return 0;
  }
  in_addr parsed{};
  const int status = ::inet_pton(AF_INET, address.c_str(), &parsed);
  if (status == 0) {
    mxk_lessonaryGeneral().error("String is not a valid IP address");
    return 0;
  }
  if (status < 0) {
    mxk_lessonaryGeneral().error("Failed to convert string to IP address: %{public}@",
                                 PFError::posixError(errno)->verboseDescription());
    return 0;
  }
  unsigned char bytes[4];
  std::memcpy(bytes, &parsed.s_addr, 4);  // network order
  return static_cast<std::int64_t>(bytes[0]) | static_cast<std::int64_t>(bytes[1]) << 8 |
         static_cast<std::int64_t>(bytes[2]) << 16 | static_cast<std::int64_t>(bytes[3]) << 24;
}

std::string mxk_randomIPv4AddressString() {
  // One generator per thread, seeded on that thread's first call, so concurrent callers need no
  // lock.
  static thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<unsigned> byte(0, 255);
  const unsigned a = byte(generator), b = byte(generator), c = byte(generator), d = byte(generator);
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}

std::string mxk_stringBySanitizingFileNameWithReplacement(std::string_view name, std::string_view replacement) {
  static constexpr std::string_view kForbidden = "/\\?%*|\"<>:,&";
  std::string result;
  result.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const std::string_view rest = name.substr(i);
    // Newlines go without a trace, so two lines join.
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') continue;
    // U+0085 also falls in the C1 range tested further down, so it must be caught here first or it
    // would be replaced instead of removed.
    if (rest.starts_with("\xC2\x85")) {
      ++i;
      continue;
    }
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
      // Two here and one from the loop's own step pass over all three bytes of the character.
      i += 2;
      continue;
    }
    if (kForbidden.find(static_cast<char>(c)) != std::string_view::npos || c < 0x20 || c == 0x7F) {
      result += replacement;
      continue;
    }
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(name[i + 1]) <= 0x9F) {  // C1 control characters
      result += replacement;
      ++i;
      continue;
    }
    result += static_cast<char>(c);
  }
  // No "..": the replacement once, then "_" if the replacement brought dots back.
  replaceAll(result, "..", replacement);
  // With "." as the replacement, "a...b" is still "a..b" after the first pass; this one makes it
  // "a_b".
  replaceAll(result, "..", "_");
  // No leading dot (no hidden files, no "." names).
  const bool replacementIsSafeLead = !replacement.empty() && replacement.front() != '.';
  // A usable replacement ends the loop after one turn, since it does not start with a dot;
  // otherwise each turn removes one dot, so the loop ends either way.
  while (!result.empty() && result.front() == '.') {
    if (replacementIsSafeLead) result.replace(0, 1, replacement);
    else result.erase(0, 1);
  }
  // One path component, UTF-8, at most 255 bytes, never empty.
  return PFSanitizedPathComponent(result);
}

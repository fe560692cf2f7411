/*
 * Reads the leading integer of a text digit by digit, clamping to the 64-bit range.
 */
#include "MentorixKit/tool/MXKToolIntegerArgument.h"

#include <cctype>
#include <limits>

std::int64_t mxk_toolIntegerValue(std::string_view text) {
  auto at = text.begin();
  while (at != text.end() && std::isspace(static_cast<unsigned char>(*at))) ++at;
  bool negative = false;
  if (at != text.end() && (*at == '+' || *at == '-')) negative = *at++ == '-';
  std::int64_t value = 0;
  constexpr auto limit = std::numeric_limits<std::int64_t>::max();
  for (; at != text.end() && std::isdigit(static_cast<unsigned char>(*at)); ++at) {
    const int digit = *at - '0';
    // Tests before multiplying, because signed overflow is undefined. For digit 8 the bound is
    // 922337203685477579, so 9223372036854775808 clamps to the maximum; with a minus sign it gives
    // the minimum, which is its exact value.
    if (value > (limit - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : limit;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

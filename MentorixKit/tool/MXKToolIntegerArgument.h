#pragma once
// The number a shell user means by an argument: the leading integer of the
// text (blanks, a sign, digits up to the first other character), 0 when it
// has none; it saturates instead of overflowing. "5x" is 5, "many" is 0.

#include <cstdint>
#include <string_view>

std::int64_t mxk_toolIntegerValue(std::string_view text);

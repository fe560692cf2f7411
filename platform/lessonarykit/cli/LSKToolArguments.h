#pragma once
// The argument conventions of the tool's commands. Flags are whole
// arguments compared exactly.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

using LSKToolArgumentList = std::vector<std::string>;

// Removes every occurrence of `flag`; answers whether there was one.
bool lsk_removeFlag(LSKToolArgumentList& arguments, std::string_view flag);
// Removes the first occurrence of `flag` only; answers whether there was one.
bool lsk_pluckFlag(LSKToolArgumentList& arguments, std::string_view flag);
// The argument after the first `flag`; nothing when the flag is absent or
// last. The arguments are not changed.
std::optional<std::string> lsk_valueForNamedArgument(const LSKToolArgumentList& arguments, std::string_view flag);
// Removes the first `flag` and the argument after it, and returns that
// argument; nothing when the flag is absent (a last flag is removed alone).
std::optional<std::string> lsk_pluckArgumentWithFlag(LSKToolArgumentList& arguments, std::string_view flag);
// The arguments after the first `flag` up to the next one that begins with
// "-" (or the end), removed together with the flag; an absent flag gives
// nothing and removes nothing.
LSKToolArgumentList lsk_collectArgumentsForFlag(LSKToolArgumentList& arguments, std::string_view flag);

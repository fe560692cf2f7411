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

// An option a command reads: its word, and whether the argument after it is
// its value (which may then begin with "-" itself).
struct LSKToolOption {
  std::string name;
  bool takesValue = false;
};
// The first argument that has the form of an option ("-" or "--" and a
// letter; "-" alone and "-5" do not) and is none of `options`; nothing when
// every one is known.
std::optional<std::string> lsk_firstUnknownOption(const LSKToolArgumentList& arguments,
                                                  const std::vector<LSKToolOption>& options);
// Every "--json" written as "-json", the one spelling the commands read.
void lsk_normalizeOptionSpellings(LSKToolArgumentList& arguments);

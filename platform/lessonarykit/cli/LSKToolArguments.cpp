/*
 * Reads and edits a command's argument list, so that once the flags are taken out the plain
 * arguments remain. The searches go from left to right and compare whole words, without knowing
 * which word is another flag's value; only the check for unknown options is told that.
 */
#include "platform/lessonarykit/cli/LSKToolArguments.h"

#include <algorithm>
#include <cctype>

bool lsk_removeFlag(LSKToolArgumentList& arguments, std::string_view flag) {
  const auto removed = std::erase_if(arguments, [&](const std::string& argument) { return argument == flag; });
  return removed > 0;
}

bool lsk_pluckFlag(LSKToolArgumentList& arguments, std::string_view flag) {
  auto it = std::find(arguments.begin(), arguments.end(), flag);
  if (it == arguments.end()) return false;
  arguments.erase(it);
  return true;
}

std::optional<std::string> lsk_valueForNamedArgument(const LSKToolArgumentList& arguments, std::string_view flag) {
  auto it = std::find(arguments.begin(), arguments.end(), flag);
  if (it == arguments.end() || it + 1 == arguments.end()) return std::nullopt;
  return *(it + 1);
}

std::optional<std::string> lsk_pluckArgumentWithFlag(LSKToolArgumentList& arguments, std::string_view flag) {
  auto it = std::find(arguments.begin(), arguments.end(), flag);
  if (it == arguments.end()) return std::nullopt;
  // A flag in last place is still removed, but the answer is the same as for an absent flag; a
  // caller that must tell them apart looks for the flag first.
  if (it + 1 == arguments.end()) {
    arguments.erase(it);
    return std::nullopt;
  }
  std::string value = *(it + 1);
  arguments.erase(it, it + 2);
  return value;
}

LSKToolArgumentList lsk_collectArgumentsForFlag(LSKToolArgumentList& arguments, std::string_view flag) {
  auto it = std::find(arguments.begin(), arguments.end(), flag);
  if (it == arguments.end()) return {};
  // For "-a", the list "-a x y -b" gives x and y and leaves "-b". A value such as "-5" also ends
  // the run.
  auto end = std::find_if(it + 1, arguments.end(), [](const std::string& argument) { return argument.starts_with("-"); });
  LSKToolArgumentList collected(it + 1, end);
  arguments.erase(it, end);
  return collected;
}

namespace {
bool hasOptionForm(std::string_view argument) {
  if (argument.starts_with("--")) argument.remove_prefix(2);
  else if (argument.starts_with("-")) argument.remove_prefix(1);
  else return false;
  // The cast is needed because isalpha is undefined for negative values, which a plain char can
  // hold for non-ASCII bytes.
  return !argument.empty() && std::isalpha(static_cast<unsigned char>(argument.front()));
}
}  // namespace

std::optional<std::string> lsk_firstUnknownOption(const LSKToolArgumentList& arguments,
                                                  const std::vector<LSKToolOption>& options) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    auto known = std::find_if(options.begin(), options.end(),
                              [&](const LSKToolOption& option) { return option.name == arguments[i]; });
    if (known != options.end()) {
      // The value is passed over unchecked: if "-o" takes a value, "-o -x" does not report "-x".
      if (known->takesValue) ++i;
      continue;
    }
    if (hasOptionForm(arguments[i])) return arguments[i];
  }
  return std::nullopt;
}

void lsk_normalizeOptionSpellings(LSKToolArgumentList& arguments) {
  std::replace(arguments.begin(), arguments.end(), std::string("--json"), std::string("-json"));
}

// Feeds arbitrary bytes to the reader of instruct's device list (standard
// input): the pieces it keeps are non-empty, hold no blank or line break,
// and together are the text without its blanks and line breaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "MentorixKit/tool/MXKInstructCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  auto identifiers = MXKInstructCommand::deviceIdentifiersFromText(text);
  if (!identifiers) return 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::string joined;
  for (const auto& identifier : *identifiers) {
    if (identifier.empty()) std::abort();
    for (char c : identifier)
      if (blank(c)) std::abort();
    joined += identifier;
  }
  std::string expected;
  for (char c : text)
    if (!blank(c)) expected.push_back(c);
  if (joined != expected) std::abort();
  return 0;
}

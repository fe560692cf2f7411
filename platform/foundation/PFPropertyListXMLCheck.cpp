// PFPropertyList's XML check (declared in PFPropertyListParts.h): the text
// measured and refused before libplist parses it.

#include <cctype>

#include "platform/foundation/PFPropertyListParts.h"

namespace {
bool startsWith(std::string_view s, std::size_t at, std::string_view prefix) {
  return s.size() - at >= prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
}
}  // namespace

// libplist's XML parser and its tree destruction recurse, so nesting is
// measured before it sees the text.
PFErrorRef pf_plist::checkXML(std::string_view text, const PFPropertyListLimits& limits) {
  // Entity declarations are never needed in a property list; refusing them
  // shuts out expansion attacks whatever the parser does with them.
  if (text.find("<!ENTITY") != std::string_view::npos) return readError("The property list declares entities.");
  if (text.find('\0') != std::string_view::npos) return readError("The property list contains a NUL character.");
  std::size_t depth = 0;
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    if (startsWith(text, i, "<!--")) {
      i = text.find("-->", i);
      if (i == std::string_view::npos) break;
      continue;
    }
    if (startsWith(text, i, "<![CDATA[")) {
      i = text.find("]]>", i);
      if (i == std::string_view::npos) break;
      continue;
    }
    const bool closing = startsWith(text, i, "</");
    const std::size_t nameAt = i + (closing ? 2 : 1);
    std::size_t nameLength = 0;
    if (startsWith(text, nameAt, "array")) nameLength = 5;
    else if (startsWith(text, nameAt, "dict")) nameLength = 4;
    else continue;
    const std::size_t end = text.find('>', nameAt);
    if (end == std::string_view::npos) break;
    if (closing) {
      if (depth > 0) --depth;
    } else if (text[end - 1] != '/' && (end == nameAt + nameLength || std::isspace(static_cast<unsigned char>(text[nameAt + nameLength])))) {
      if (++depth > limits.maxDepth) return readError("The property list is nested too deeply.");
    }
  }
  return nullptr;
}

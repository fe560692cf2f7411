#pragma once
// ICU conversions shared by the foundation's locale and text services.
// For .cpp files only: no public header includes ICU.

#include <string>
#include <string_view>

#include <unicode/locid.h>
#include <unicode/unistr.h>

class PFLocale;

namespace pf_icu {

// Invalid UTF-8 sequences become U+FFFD.
inline icu::UnicodeString fromUTF8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

inline std::string toUTF8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

icu::Locale locale(const PFLocale& locale);

}  // namespace pf_icu

#pragma once
// Localized strings of the library's own table "Localizable".

#include <string>
#include <string_view>

// The text for the key; the key itself when the table has none.
std::string MXKBridgedLocalizedString(std::string_view key);
// "%lu students" in its plural form for the count, filled in.
std::string MXKStringFromStudentCount(unsigned long count);
// For localization checks of client code: stops the process naming the text.
[[noreturn]] void __MXKBadLocalizedString(std::string_view text);

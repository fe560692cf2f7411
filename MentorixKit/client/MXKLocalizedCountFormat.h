#pragma once
// Localized texts that carry a count: the form for the count under the
// current locale's plural rules (ICU), with the count written in the
// locale's digits and grouping. A format's integer directives (%ld, %lu,
// and their positional forms %1$ld ...) take the count; any other directive
// (%@, %2$@) takes the further string arguments in order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// `format` filled with `count` (locale-aware) and `strings`.
std::string MXKFormatWithLocalizedCount(std::string_view format, std::uint64_t count,
                                        const std::vector<std::string>& strings = {});

// The plural form of `key` in `table` for `count`, filled as above.
std::string MXKLocalizedStringWithCount(std::string_view key, std::string_view table, std::uint64_t count,
                                        const std::vector<std::string>& strings = {});

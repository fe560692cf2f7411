#include "MentorixKit/client/MXKLocalizedCountFormat.h"

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/foundation/PFNumberFormatter.h"

namespace {
// The format with its integer directives turned into object directives, so
// the count can go in as the locale's text for it.
std::string countDirectivesAsObjects(std::string_view format) {
  std::string out;
  out.reserve(format.size());
  for (std::size_t i = 0; i < format.size(); ++i) {
    out += format[i];
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Optional position ("1$"), then the length and the conversion.
    std::size_t j = i + 1;
    std::size_t digits = j;
    while (digits < format.size() && format[digits] >= '0' && format[digits] <= '9') ++digits;
    if (digits > j && digits < format.size() && format[digits] == '$') j = digits + 1;
    std::size_t k = j;
    while (k < format.size() && (format[k] == 'l' || format[k] == 'z' || format[k] == 'q')) ++k;
    if (k < format.size() && (format[k] == 'd' || format[k] == 'u' || format[k] == 'i')) {
      out.append(format.substr(i + 1, j - (i + 1)));
      out += '@';
      i = k;
    }
  }
  return out;
}
}  // namespace

std::string MXKFormatWithLocalizedCount(std::string_view format, std::uint64_t count,
                                        const std::vector<std::string>& strings) {
  // Building the locale's number format is most of the cost of a count's
  // text (a sheet writes one on every change of its state); the formatter
  // builds it again only when the locale changes.
  static const PFNumberFormatter* const formatter = [] {
    auto* decimal = new PFNumberFormatter;
    decimal->setNumberStyle(PFNumberFormatterStyle::Decimal);
    return decimal;
  }();
  const std::string number = formatter->stringFromInteger(static_cast<std::int64_t>(count));
  const std::string objectFormat = countDirectivesAsObjects(format);
  // The count is argument 1; a format without positions meets its directives
  // in the order count, then strings, as the keys are written.
  switch (strings.size()) {
    case 0: return PFFormat(objectFormat, number);
    case 1: return PFFormat(objectFormat, number, strings[0]);
    default: return PFFormat(objectFormat, number, strings[0], strings[1]);
  }
}

std::string MXKLocalizedStringWithCount(std::string_view key, std::string_view table, std::uint64_t count,
                                        const std::vector<std::string>& strings) {
  return MXKFormatWithLocalizedCount(PFLocalizedPluralString(key, static_cast<double>(count), table), count, strings);
}

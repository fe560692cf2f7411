/*
 * A signed byte count becomes text in three steps: pick a unit, round to that unit's digits, then
 * put the locale-formatted number into a localized pattern. The unit is chosen on the magnitude,
 * taken as a double so that even the lowest 64-bit value has one, and the sign is put back before
 * formatting. The two includes flags decide at the end whether the number, the unit word or both
 * are returned.
 */
#include "platform/foundation/PFByteCountFormatter.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/foundation/PFNumberFormatter.h"

namespace {

constexpr const char* kTable = "PFFoundation";

// Unit words; "%@" stands for the number.
PF_LOCALIZED_PLURALS(kTable, {
    {"%@ bytes", {{"one", "%@ byte"}, {"other", "%@ bytes"}}},
    {"bytes", {{"one", "byte"}, {"other", "bytes"}}},
});
// Each unit above bytes is looked up both alone and after "%@ ", so a new unit needs both entries.
PF_LOCALIZED_TABLE(kTable, {
    {"Zero KB", "Zero KB"},
    {"%@ KB", "%@ KB"},
    {"%@ MB", "%@ MB"},
    {"%@ GB", "%@ GB"},
    {"%@ TB", "%@ TB"},
    {"%@ PB", "%@ PB"},
    {"KB", "KB"},
    {"MB", "MB"},
    {"GB", "GB"},
    {"TB", "TB"},
    {"PB", "PB"},
});

struct UnitInfo {
  std::uint32_t flag;
  const char* name;  // empty for bytes
  int fractionDigits;
};
// An entry's position is also its power of the base: MB, at index 2, divides by 1000 or 1024
// squared. The order must therefore stay by size, without gaps.
constexpr UnitInfo kUnits[] = {
    {PFByteCountFormatterUseBytes, "", 0}, {PFByteCountFormatterUseKB, "KB", 0}, {PFByteCountFormatterUseMB, "MB", 1},
    {PFByteCountFormatterUseGB, "GB", 2},  {PFByteCountFormatterUseTB, "TB", 2}, {PFByteCountFormatterUsePB, "PB", 2},
};

// A tie goes to the even digit: 1,250,000 bytes is 1.25 MB, scales to 12.5, rounds to 12 and reads
// "1.2 MB".
double roundTo(double value, int digits) {
  double scale = std::pow(10.0, digits);
  return std::nearbyint(value * scale) / scale;  // default rounding mode: half-even
}

}  // namespace

std::string PFByteCountFormatter::stringFromByteCount(std::int64_t byteCount) const {
  const double base =
      (countStyle_ == PFByteCountFormatterCountStyle::Memory || countStyle_ == PFByteCountFormatterCountStyle::Binary)
          ? 1024.0
          : 1000.0;
  // A mask with none of the low 16 bits set, the default included, means every unit.
  std::uint32_t allowed = (allowedUnits_ & PFByteCountFormatterUseAll) ? allowedUnits_ : PFByteCountFormatterUseAll;

  if (byteCount == 0 && allowsNonnumericFormatting_ && includesCount_ && includesUnit_)
    return PFLocalizedString("Zero KB", kTable);

  // The largest allowed unit in which the count is at least 1 (the smallest
  // allowed unit when none is), moved up one when rounding reaches a whole
  // next unit (999,999 bytes read "1 MB", not "1,000 KB").
  const double magnitude = std::fabs(static_cast<double>(byteCount));
  std::vector<int> units;
  for (int i = 0; i < static_cast<int>(std::size(kUnits)); ++i)
    if (allowed & kUnits[i].flag) units.push_back(i);
  if (units.empty())  // only units larger than any we name
    for (int i = 0; i < static_cast<int>(std::size(kUnits)); ++i) units.push_back(i);
  // Starting at the smallest allowed unit covers counts below 1 in all of them: 500 bytes with
  // only MB allowed reads "0 MB".
  std::size_t pick = 0;
  for (std::size_t k = 0; k < units.size(); ++k)
    if (magnitude / std::pow(base, units[k]) >= 1) pick = k;
  auto rounded = [&](std::size_t k) {
    return roundTo(magnitude / std::pow(base, units[k]), kUnits[units[k]].fractionDigits);
  };
  double value = rounded(pick);
  // The step up happens only when the very next size is allowed. With just KB and GB, 999,999
  // bytes stays at 1,000 KB, because in GB it would round to 0.
  if (pick + 1 < units.size() && units[pick + 1] == units[pick] + 1 && value >= base) value = rounded(++pick);
  int chosen = units[pick];
  if (byteCount < 0) value = -value;
  const UnitInfo& unit = kUnits[chosen];

  PFNumberFormatter numbers;
  numbers.setNumberStyle(PFNumberFormatterStyle::Decimal);
  numbers.setMaximumFractionDigits(unit.fractionDigits);
  std::string number = numbers.stringFromNumber(value);

  if (!includesUnit_) return number;
  const bool bytes = unit.name[0] == '\0';
  // The plural form follows the rounded value, the same one the reader sees.
  if (!includesCount_) return bytes ? PFLocalizedPluralString("bytes", value, kTable) : PFLocalizedString(unit.name, kTable);
  std::string format = bytes ? PFLocalizedPluralString("%@ bytes", value, kTable)
                             : PFLocalizedString(std::string("%@ ") + unit.name, kTable);
  return PFFormat(format, number);
}

std::string PFByteCountFormatter::stringFromByteCount(std::int64_t byteCount, PFByteCountFormatterCountStyle style) {
  PFByteCountFormatter f;
  // Everything but the style keeps its default, so zero reads "Zero KB" here.
  f.setCountStyle(style);
  return f.stringFromByteCount(byteCount);
}

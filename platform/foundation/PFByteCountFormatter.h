#pragma once
// Byte counts as text: "999 bytes", "12 KB", "1.2 MB", "1.23 GB". The unit is
// the largest allowed one in which the count reads at least 1; bytes and KB
// show no fraction digits, MB one, GB and larger two (half-even, trailing
// zeros dropped). The number follows the current locale; unit words are the
// compiled-in English texts. Safe from any thread once configured.

#include <cstdint>
#include <string>

// Raw values follow the platform's numbering.
enum class PFByteCountFormatterCountStyle {
  File = 0,     // 1000 bytes to the KB, as file sizes are shown
  Memory = 1,   // 1024 bytes to the KB, as memory sizes are shown
  Decimal = 2,  // always 1000
  Binary = 3,   // always 1024
};

// Units, as a bit mask.
enum PFByteCountFormatterUnits : std::uint32_t {
  PFByteCountFormatterUseDefault = 0,  // every unit
  PFByteCountFormatterUseBytes = 1u << 0,
  PFByteCountFormatterUseKB = 1u << 1,
  PFByteCountFormatterUseMB = 1u << 2,
  PFByteCountFormatterUseGB = 1u << 3,
  PFByteCountFormatterUseTB = 1u << 4,
  PFByteCountFormatterUsePB = 1u << 5,
  PFByteCountFormatterUseAll = 0xFFFFu,
};

class PFByteCountFormatter {
 public:
  PFByteCountFormatterCountStyle countStyle() const { return countStyle_; }
  void setCountStyle(PFByteCountFormatterCountStyle style) { countStyle_ = style; }
  std::uint32_t allowedUnits() const { return allowedUnits_; }
  void setAllowedUnits(std::uint32_t units) { allowedUnits_ = units; }
  bool includesUnit() const { return includesUnit_; }
  void setIncludesUnit(bool includes) { includesUnit_ = includes; }
  bool includesCount() const { return includesCount_; }
  void setIncludesCount(bool includes) { includesCount_ = includes; }
  // A count of zero reads "Zero KB" rather than "0 bytes" (on by default).
  bool allowsNonnumericFormatting() const { return allowsNonnumericFormatting_; }
  void setAllowsNonnumericFormatting(bool allows) { allowsNonnumericFormatting_ = allows; }

  std::string stringFromByteCount(std::int64_t byteCount) const;

  static std::string stringFromByteCount(std::int64_t byteCount, PFByteCountFormatterCountStyle style);

 private:
  PFByteCountFormatterCountStyle countStyle_ = PFByteCountFormatterCountStyle::File;
  std::uint32_t allowedUnits_ = PFByteCountFormatterUseDefault;
  bool includesUnit_ = true;
  bool includesCount_ = true;
  bool allowsNonnumericFormatting_ = true;
};

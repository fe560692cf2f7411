#pragma once
// Bytes (PFData), with their conversions to and from text and their byte
// order for ordered sets and maps.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using PFData = std::vector<std::uint8_t>;

inline PFData PFDataFromString(std::string_view s) { return PFData(s.begin(), s.end()); }
inline std::string PFStringFromData(const PFData& d) { return std::string(d.begin(), d.end()); }

// Byte order of data, for ordered sets and maps keyed by data. Out of line:
// GCC 12 warns falsely about the inlined vector comparison at -O2.
struct PFDataLess {
  bool operator()(const PFData& a, const PFData& b) const;
};

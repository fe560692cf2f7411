/*
 * Orders byte vectors by their first differing unsigned byte; a prefix sorts before the longer
 * vector.
 */
#include "platform/foundation/PFData.h"

#include <cstring>

bool PFDataLess::operator()(const PFData& a, const PFData& b) const {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  // An empty vector's data() may be null, which memcmp must not be given.
  const int order = common ? std::memcmp(a.data(), b.data(), common) : 0;
  return order != 0 ? order < 0 : a.size() < b.size();
}

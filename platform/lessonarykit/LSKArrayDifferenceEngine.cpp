#include "platform/lessonarykit/LSKArrayDifferenceEngine.h"

#include <algorithm>

namespace lsk_detail {

ArrayDifferencePlan planArrayDifference(std::size_t publishedCount,
                                        const std::vector<std::optional<std::size_t>>& sources) {
  // The kept items that stay are a longest increasing run of their published
  // indexes in target order (patience sorting); every other kept item moves.
  std::vector<std::size_t> kept;  // target indexes of kept items
  for (std::size_t t = 0; t < sources.size(); ++t)
    if (sources[t]) kept.push_back(t);
  std::vector<std::size_t> tails;     // positions in `kept` ending a run of each length
  std::vector<std::ptrdiff_t> previous(kept.size(), -1);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const std::size_t source = *sources[kept[k]];
    auto place = std::lower_bound(tails.begin(), tails.end(), source,
                                  [&](std::size_t tail, std::size_t value) { return *sources[kept[tail]] < value; });
    if (place != tails.begin()) previous[k] = static_cast<std::ptrdiff_t>(*(place - 1));
    if (place == tails.end()) {
      tails.push_back(k);
    } else {
      *place = k;
    }
  }
  std::vector<bool> stays(sources.size(), false);
  for (std::ptrdiff_t k = tails.empty() ? -1 : static_cast<std::ptrdiff_t>(tails.back()); k >= 0; k = previous[static_cast<std::size_t>(k)])
    stays[kept[static_cast<std::size_t>(k)]] = true;

  ArrayDifferencePlan plan;
  std::vector<bool> publishedStays(publishedCount, false);
  for (std::size_t t = 0; t < sources.size(); ++t) {
    if (stays[t]) {
      publishedStays[*sources[t]] = true;
    } else {
      plan.insertions.addIndex(t);
    }
  }
  for (std::size_t i = 0; i < publishedCount; ++i)
    if (!publishedStays[i]) plan.removals.addIndex(i);
  return plan;
}

}  // namespace lsk_detail

/*
 * Builds and compares index paths as plain sequences of indexes, outermost first. In a grid path,
 * position 0 holds the section and position 1 the item.
 */
#pragma once
// Index paths of (section, item) grids, prefixes and sub-paths.

#include <cstddef>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFIndexPath.h"

// The arguments come item first but are stored section first: item 5 in section 2 becomes {2, 5}.
inline PFIndexPath mxk_indexPathForItemInSection(std::size_t item, std::size_t section) { return {section, item}; }
inline std::size_t mxk_section(const PFIndexPath& path) { return path.indexAtPosition(0); }
inline std::size_t mxk_item(const PFIndexPath& path) { return path.indexAtPosition(1); }
inline std::size_t mxk_row(const PFIndexPath& path) { return mxk_item(path); }

// Adding prefix 1 to {2, 5} gives {1, 2, 5}; the path passed in is unchanged.
inline PFIndexPath mxk_indexPathByAddingPrefixIndex(const PFIndexPath& path, std::size_t index) {
  std::vector<std::size_t> indexes;
  indexes.reserve(path.length() + 1);
  indexes.push_back(index);
  indexes.insert(indexes.end(), path.indexes().begin(), path.indexes().end());
  return PFIndexPath(std::move(indexes));
}

// A length beyond the path is fatal.
inline PFIndexPath mxk_indexPathPrefixOfLength(const PFIndexPath& path, std::size_t length) {
  // Checked first, because the iterator arithmetic below would run past the end for a greater
  // length.
  PF_ASSERT(length <= path.length(), "Only %@ indexes available, not the %@ requested", path.length(), length);
  if (length == path.length()) return path;
  return PFIndexPath(std::vector<std::size_t>(path.indexes().begin(),
                                              path.indexes().begin() + static_cast<std::ptrdiff_t>(length)));
}

// A path is a prefix of itself, and an empty path is a prefix of every path.
inline bool mxk_isPrefixOfPath(const PFIndexPath& path, const PFIndexPath& other) {
  if (path.length() > other.length()) return false;
  for (std::size_t i = 0; i < path.length(); ++i)
    if (path.indexAtPosition(i) != other.indexAtPosition(i)) return false;
  return true;
}

// `other` is the longer path: {1, 2} with {1, 2, 5} gives true. The length test comes first, so
// the last index is removed only from a non-empty path.
inline bool mxk_isImmediateSubpathOfPath(const PFIndexPath& path, const PFIndexPath& other) {
  return other.length() == path.length() + 1 && other.indexPathByRemovingLastIndex() == path;
}

#pragma once
// A sorted set of indices into an ordered collection, as carried by to-many
// change notifications.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

class PFIndexSet {
 public:
  PFIndexSet() = default;
  explicit PFIndexSet(std::size_t index) : indexes_{index} {}
  PFIndexSet(std::initializer_list<std::size_t> indexes);
  // The indices location ..< location + length.
  static PFIndexSet indexSetWithIndexesInRange(std::size_t location, std::size_t length);

  void addIndex(std::size_t index);
  void removeIndex(std::size_t index);
  bool containsIndex(std::size_t index) const;
  std::size_t count() const { return indexes_.size(); }
  bool empty() const { return indexes_.empty(); }
  std::optional<std::size_t> firstIndex() const;
  std::optional<std::size_t> lastIndex() const;

  // Ascending.
  std::vector<std::size_t>::const_iterator begin() const { return indexes_.begin(); }
  std::vector<std::size_t>::const_iterator end() const { return indexes_.end(); }

  // "(0, 2-4)": single indices and runs.
  std::string description() const;
  bool operator==(const PFIndexSet&) const = default;

 private:
  std::vector<std::size_t> indexes_;  // ascending, unique
};

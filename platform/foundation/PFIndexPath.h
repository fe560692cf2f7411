#pragma once
// A path of indexes into nested lists (section, item ...). A value type.

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <vector>

class PFIndexPath {
 public:
  PFIndexPath() = default;
  PFIndexPath(std::initializer_list<std::size_t> indexes) : indexes_(indexes) {}
  explicit PFIndexPath(std::vector<std::size_t> indexes) : indexes_(std::move(indexes)) {}

  std::size_t length() const { return indexes_.size(); }
  // Out of range is a programming error (std::out_of_range).
  std::size_t indexAtPosition(std::size_t position) const { return indexes_.at(position); }
  const std::vector<std::size_t>& indexes() const { return indexes_; }
  PFIndexPath indexPathByAddingIndex(std::size_t index) const {
    PFIndexPath copy = *this;
    copy.indexes_.push_back(index);
    return copy;
  }
  PFIndexPath indexPathByRemovingLastIndex() const {
    PFIndexPath copy = *this;
    if (!copy.indexes_.empty()) copy.indexes_.pop_back();
    return copy;
  }

  auto operator<=>(const PFIndexPath&) const = default;

 private:
  std::vector<std::size_t> indexes_;
};

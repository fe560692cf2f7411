#pragma once
// Plain geometry values of the drawing and layout interfaces: points, sizes,
// rectangles (origin and size, in points) and character ranges.

#include <cstddef>

struct PFPoint {
  double x = 0;
  double y = 0;
  bool operator==(const PFPoint&) const = default;
};

struct PFSize {
  double width = 0;
  double height = 0;
  bool operator==(const PFSize&) const = default;
};

struct PFRect {
  PFPoint origin;
  PFSize size;
  bool operator==(const PFRect&) const = default;
};

// A run of characters: `location` and `length`.
struct PFRange {
  std::size_t location = 0;
  std::size_t length = 0;
  bool operator==(const PFRange&) const = default;
};

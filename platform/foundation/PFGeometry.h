#pragma once
// Points, sizes and rectangles in points (doubles), as the drawing and
// interface layers pass them.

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

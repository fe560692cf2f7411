#pragma once
// Points, sizes and rectangles in doubles.

struct PFPoint {
  double x = 0, y = 0;
  bool operator==(const PFPoint&) const = default;
};

struct PFSize {
  double width = 0, height = 0;
  bool operator==(const PFSize&) const = default;
};

struct PFRect {
  PFPoint origin;
  PFSize size;
  bool operator==(const PFRect&) const = default;
};

constexpr PFRect PFRectMake(double x, double y, double width, double height) { return {{x, y}, {width, height}}; }

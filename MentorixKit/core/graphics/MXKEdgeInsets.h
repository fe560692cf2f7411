#pragma once
// Insets of a rectangle's four edges.

struct MXKEdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  bool operator==(const MXKEdgeInsets&) const = default;
};

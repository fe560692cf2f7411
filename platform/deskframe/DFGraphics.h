#pragma once
// Colours and fonts of the toolkit: sRGB components with alpha, and the
// system font by size and weight (-1 to 1, 0 regular).

struct DFColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const DFColor&) const = default;
  static DFColor white() { return {1, 1, 1, 1}; }
  static DFColor black() { return {0, 0, 0, 1}; }
  static DFColor grey(double white, double alpha) { return {white, white, white, alpha}; }
};

struct DFFont {
  double size = 13;
  double weight = 0;
  bool operator==(const DFFont&) const = default;
  static DFFont systemFont(double size, double weight = 0) { return {size, weight}; }
};

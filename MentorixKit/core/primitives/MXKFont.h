#pragma once
// A font handed out by the font primitives.

#include <string>

class MXKFont {
 public:
  virtual ~MXKFont() = default;
  virtual double widthOfString(const std::string& string) = 0;
};

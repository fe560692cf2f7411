/*
 * Measures, compares and describes the system face by two stored values, point size and weight, so
 * fonts with equal values count as the same font.
 */
#include "MentorixKit/core/drawing/MXKRasterFont.h"

#include <functional>

#include "MentorixKit/core/drawing/MXKRasterCanvas.h"
#include "platform/foundation/PFFormat.h"

// The zero size gives the layout no width to wrap at, so each line keeps its natural width.
double MXKRasterFont::widthOfString(const std::string& string) {
  PFTextStyle style;
  style.fontSize = pointSize_;
  style.bold = bold_;
  return MXKRasterBoundingRectForText(string, {0, 0}, style).size.width;
}

bool MXKRasterFont::isEqual(const PFObject& other) const {
  const auto* font = dynamic_cast<const MXKRasterFont*>(&other);
  return font && font->pointSize_ == pointSize_ && font->bold_ == bold_;
}

std::size_t MXKRasterFont::hash() const { return std::hash<double>()(pointSize_) ^ (bold_ ? 1u : 0u); }

std::string MXKRasterFont::description() const {
  return PFFormat("%@ system font %g", std::string(bold_ ? "bold" : "plain"), pointSize_);
}

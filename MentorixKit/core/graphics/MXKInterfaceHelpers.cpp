/*
 * Turns a colour into text and into a hash, both built from its space name and then its components
 * in order, and sorts orientation numbers into portrait and landscape.
 */
#include "MentorixKit/core/graphics/MXKInterfaceHelpers.h"

#include "platform/foundation/PFFormat.h"

std::string MXKStringFromCGColor(const PFColor* color) {
  if (!color) return "NULL";
  std::string out = color->colorSpaceName().value_or("NULL");
  for (double component : color->components()) out += PFFormat("_%0.3f", component);
  return out;
}

std::size_t MXKHashFromCGColor(const PFColor* color) {
  if (!color) return 0;
  std::size_t hash = color->colorSpaceName() ? std::hash<std::string>()(*color->colorSpaceName()) : 0;
  // From a hash of 5, components 1.0 and 0.5 give (5 * 3) ^ 1 = 14, then (14 * 3) ^ 0 = 42.
  // Negative components and NaN also count as 0, which keeps the cast to unsigned away from them.
  for (double component : color->components())
    hash = (hash * 3) ^ (component > 0 ? static_cast<std::size_t>(component) : 0);
  return hash;
}

bool mxk_LSKInterfaceOrientationIsPortrait(long orientation) { return orientation == 1 || orientation == 2; }
bool mxk_LSKInterfaceOrientationIsLandscape(long orientation) { return orientation == 3 || orientation == 4; }

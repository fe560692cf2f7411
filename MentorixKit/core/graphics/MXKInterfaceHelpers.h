#pragma once
// Small interface helpers: the string form and hash of a platform colour,
// and the two ranges of interface-orientation values.

#include <cstddef>
#include <string>

#include "platform/foundation/PFColor.h"

// "NULL" for nothing; else the colour space's name ("NULL" without one) and
// "_%0.3f" of each component.
std::string MXKStringFromCGColor(const PFColor* color);
// 0 for nothing; else the space name's hash, then per component: times 3,
// exclusive-or the component cut to an unsigned integer.
std::size_t MXKHashFromCGColor(const PFColor* color);

// 1 and 2 are portrait, 3 and 4 landscape; every other value is neither.
bool mxk_LSKInterfaceOrientationIsPortrait(long orientation);
bool mxk_LSKInterfaceOrientationIsLandscape(long orientation);

/*
 * Derives the display scale from the first toolkit variable that holds a usable number, and falls
 * back to 1.
 */
#include "extension_host/MXDConcreteDisplayScalePrimitives_Varnix.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {
// A scale of at least 1 from the variable, truncated; nothing otherwise.
std::optional<long> scaleFromVariable(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  // The whole text must be a number from 1 to 64: "2.75" gives 2, while "2x" (end stops at the x),
  // "0.5" and "65" count as unset, so the next variable is tried.
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value < 1.0 || value > 64.0) {
    return std::nullopt;
  }
  return static_cast<long>(value);
}
}  // namespace

long MXDConcreteDisplayScalePrimitives_Varnix::mainDisplayScale() {
  for (const char* name : {"GDK_SCALE", "QT_SCALE_FACTOR"}) {
    if (auto scale = scaleFromVariable(name)) return *scale;
  }
  return 1;
}

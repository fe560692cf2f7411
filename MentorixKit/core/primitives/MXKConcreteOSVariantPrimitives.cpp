/*
 * Decides whether a subsystem is internal by scanning the environment setting afresh on each call;
 * nothing is cached.
 */
#include "MentorixKit/core/primitives/MXKConcreteOSVariantPrimitives.h"

#include <cstdlib>

bool MXKConcreteOSVariantPrimitives::isSubsystemInternal(std::string_view subsystem) {
  const char* setting = std::getenv("LESSONARY_INTERNAL_SUBSYSTEMS");
  // An empty subsystem is refused first, because it would otherwise match "*" or the empty entry
  // in "a,,b".
  if (!setting || subsystem.empty()) return false;
  std::string_view list(setting);
  while (!list.empty()) {
    auto comma = list.find(',');
    // At the last entry comma is npos and substr takes the rest: "a, b" gives "a", then " b",
    // trimmed to "b".
    std::string_view entry = list.substr(0, comma);
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    if (entry == "*" || entry == subsystem) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

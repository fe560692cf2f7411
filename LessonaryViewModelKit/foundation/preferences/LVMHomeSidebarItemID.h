#pragma once
// The identity of an item of the home sidebar; the sidebar names it
// Item::ID. Declared with the preference that keeps the selected one.

#include <optional>
#include <string>
#include <string_view>

enum class LVMHomeSidebarItemID { courses, agendas };

inline std::string LVMHomeSidebarItemIDRawValue(LVMHomeSidebarItemID id) {
  return id == LVMHomeSidebarItemID::courses ? "courses" : "agendas";
}

// Nothing for any other string.
inline std::optional<LVMHomeSidebarItemID> LVMHomeSidebarItemIDWithRawValue(std::string_view rawValue) {
  if (rawValue == "courses") return LVMHomeSidebarItemID::courses;
  if (rawValue == "agendas") return LVMHomeSidebarItemID::agendas;
  return std::nullopt;
}

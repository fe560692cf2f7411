#pragma once
// An area of the tool: a named group of commands and sub-areas, described
// by class-level members only. A subclass hides the three statics it
// changes and registers itself with LSK_REGISTER_TOOL_AREA in its .cpp, so
// the tool host finds it:
//
//   class MyArea : public LSKToolArea {
//    public:
//     static std::vector<std::string> subareaPath() { return {"Mentorix", "Mine"}; }
//     static std::vector<std::string> aliases() { return {"m"}; }
//     static std::string subareaSummary() { return "Subcommands of mine"; }
//   };
//   LSK_REGISTER_TOOL_AREA(MyArea);

#include <string>
#include <typeinfo>
#include <vector>

#include "platform/foundation/PFObject.h"

class LSKToolArea {
 public:
  // The area names from the root, the last being this area's own name.
  static std::vector<std::string> subareaPath() { return {}; }
  // Short names by which the area can be typed.
  static std::vector<std::string> aliases() { return {}; }
  // One line in the tool's listing.
  static std::string subareaSummary() { return {}; }
};

// What the registry keeps of an area class. The members are read when the
// tree is built, never during static initialisation.
struct LSKToolAreaDescription {
  std::string className;
  std::vector<std::string> (*subareaPath)() = nullptr;
  std::vector<std::string> (*aliases)() = nullptr;
  std::string (*subareaSummary)() = nullptr;

  template <class Area>
  static LSKToolAreaDescription of() {
    return LSKToolAreaDescription{PFDemangle(typeid(Area).name()), &Area::subareaPath, &Area::aliases,
                                  &Area::subareaSummary};
  }
};

void LSKToolRegisterArea(LSKToolAreaDescription description);

namespace lsk_detail {
struct ToolAreaRegistration {
  explicit ToolAreaRegistration(LSKToolAreaDescription description) { LSKToolRegisterArea(std::move(description)); }
};
}  // namespace lsk_detail

#define LSK_REGISTER_TOOL_AREA(Area)                                           \
  static ::lsk_detail::ToolAreaRegistration PF_CONCAT(lsk_tool_area_, __COUNTER__)( \
      ::LSKToolAreaDescription::of<Area>())

// The area that the tool host itself defines for identity commands.
class LSKIdentityToolArea : public LSKToolArea {
 public:
  static std::vector<std::string> subareaPath() { return {"Identity"}; }
  static std::vector<std::string> aliases() { return {"id"}; }
  static std::string subareaSummary() { return "Subcommands for managing identities"; }
};

/*
 * Collects the areas, commands and device-side commands that registrations append during start-up,
 * and answers lookups over them by linear search. The three lists are separate, so a device-side
 * command is found by its alias or class name but is absent from the command list that the tree is
 * built from.
 */
#include "platform/lessonarykit/cli/LSKToolRegistry.h"

namespace {
// A function-local static exists by the time the first registration needs it, whatever order
// source files are initialised in.
std::vector<LSKToolAreaDescription>& areas() {
  static std::vector<LSKToolAreaDescription> registered;
  return registered;
}
std::vector<LSKToolCommandDescription>& commands() {
  static std::vector<LSKToolCommandDescription> registered;
  return registered;
}
std::vector<LSKToolCommandDescription>& deviceCommands() {
  static std::vector<LSKToolCommandDescription> registered;
  return registered;
}
}  // namespace

void LSKToolRegisterDeviceCommand(LSKToolCommandDescription description) {
  deviceCommands().push_back(std::move(description));
}
void LSKToolRegisterArea(LSKToolAreaDescription description) { areas().push_back(std::move(description)); }
void LSKToolRegisterCommand(LSKToolCommandDescription description) { commands().push_back(std::move(description)); }

const std::vector<LSKToolAreaDescription>& LSKToolRegisteredAreas() { return areas(); }
// Pointers to its elements, such as those a tree keeps, dangle if a later registration makes the
// vector reallocate.
const std::vector<LSKToolCommandDescription>& LSKToolRegisteredCommands() { return commands(); }
const std::vector<LSKToolCommandDescription>& LSKToolRegisteredDeviceCommands() { return deviceCommands(); }

const LSKToolCommandDescription* LSKToolDeviceCommandDescriptionForName(std::string_view name) {
  for (const auto& description : deviceCommands()) {
    for (const auto& alias : description.aliases())
      if (alias == name) return &description;
  }
  return nullptr;
}

// Tree commands are searched first, so one of them wins over a device-side command of the same
// class name.
const LSKToolCommandDescription* LSKToolCommandDescriptionForClassName(std::string_view className) {
  for (const auto& description : commands()) {
    if (description.className == className) return &description;
  }
  for (const auto& description : deviceCommands()) {
    if (description.className == className) return &description;
  }
  return nullptr;
}

LSK_REGISTER_TOOL_AREA(LSKIdentityToolArea);

/*
 * Keeps the registered areas and commands in two lists, filled by the registration calls and
 * searched by class name.
 */
#include "platform/lessonarykit/tool/LSKToolRegistry.h"

namespace {
// A static inside a function is made on first use, so registrations from other files work whatever
// the order of static initialisation.
std::vector<LSKToolAreaDescription>& areas() {
  static std::vector<LSKToolAreaDescription> registered;
  return registered;
}
std::vector<LSKToolCommandDescription>& commands() {
  static std::vector<LSKToolCommandDescription> registered;
  return registered;
}
}  // namespace

void LSKToolRegisterArea(LSKToolAreaDescription description) { areas().push_back(std::move(description)); }
void LSKToolRegisterCommand(LSKToolCommandDescription description) { commands().push_back(std::move(description)); }

const std::vector<LSKToolAreaDescription>& LSKToolRegisteredAreas() { return areas(); }
const std::vector<LSKToolCommandDescription>& LSKToolRegisteredCommands() { return commands(); }

// The first match wins, and an unknown name gives null. The pointer goes into the vector, so a
// later registration may invalidate it.
const LSKToolCommandDescription* LSKToolCommandDescriptionForClassName(std::string_view className) {
  for (const auto& description : commands()) {
    if (description.className == className) return &description;
  }
  return nullptr;
}

LSK_REGISTER_TOOL_AREA(LSKIdentityToolArea);

#pragma once
// Every area and command class registered in the process, in registration
// order. Registration happens during static initialisation (the macros);
// reads come later, on the main thread.

#include <string_view>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolArea.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"

const std::vector<LSKToolAreaDescription>& LSKToolRegisteredAreas();
const std::vector<LSKToolCommandDescription>& LSKToolRegisteredCommands();
// The device-side commands (LSK_REGISTER_DEVICE_TOOL_COMMAND), in
// registration order; not part of the tree.
const std::vector<LSKToolCommandDescription>& LSKToolRegisteredDeviceCommands();
// The device-side command one of whose aliases is `name`.
const LSKToolCommandDescription* LSKToolDeviceCommandDescriptionForName(std::string_view name);
// Commands and device-side commands alike.
const LSKToolCommandDescription* LSKToolCommandDescriptionForClassName(std::string_view className);

#pragma once
// Every area and command class registered in the process, in registration
// order. Registration happens during static initialisation (the macros);
// reads come later, on the main thread.

#include <string_view>
#include <vector>

#include "platform/lessonarykit/tool/LSKToolArea.h"
#include "platform/lessonarykit/tool/LSKToolCommand.h"

const std::vector<LSKToolAreaDescription>& LSKToolRegisteredAreas();
const std::vector<LSKToolCommandDescription>& LSKToolRegisteredCommands();
const LSKToolCommandDescription* LSKToolCommandDescriptionForClassName(std::string_view className);

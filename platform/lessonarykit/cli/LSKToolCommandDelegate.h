#pragma once
// What a command asks of the tool host that runs it: the device-side command
// named by a list of arguments, for commands that carry another command's
// request to student devices (the instruct command).

#include <memory>

#include "platform/lessonarykit/cli/LSKToolArguments.h"

class LSKToolCommand;

class LSKToolCommandDelegate {
 public:
  virtual ~LSKToolCommandDelegate() = default;
  // The device-side command whose name (or alias) is the first of
  // `arguments`, made fresh, and in `remainingArguments` the arguments after
  // its name; nothing (and `remainingArguments` untouched) when the list is
  // empty or names no device-side command.
  virtual std::shared_ptr<LSKToolCommand> toolCommandCommandFromArgumentsRemainingArguments(
      LSKToolCommand& command, const LSKToolArgumentList& arguments, LSKToolArgumentList* remainingArguments) = 0;
};

#pragma once
// Base of the tool commands whose model code needs the platform primitives
// (agenda descriptors, bookmark URLs): each instance installs a fresh
// primitives bundle, and with it a fresh whiteboard, for the tool process.
// Every other command derives from LSKToolCommand and leaves the primitives
// alone.

#include "platform/lessonarykit/cli/LSKToolCommand.h"

class MXKToolCommand : public LSKToolCommand {
 public:
  MXKToolCommand();

 protected:
  void prepareEnvironment();
};

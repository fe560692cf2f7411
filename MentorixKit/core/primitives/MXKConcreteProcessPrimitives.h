#pragma once
// The process primitives over the process's environment and _exit.

#include "MentorixKit/core/primitives/MXKProcessPrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKConcreteProcessPrimitives : public PFObject, public MXKProcessPrimitives {
 public:
  std::map<std::string, std::string> environment() override;
  void exitWithStatus(int status) override;
};

#pragma once
// The process's environment and its end.

#include <map>
#include <string>

class MXKProcessPrimitives {
 public:
  virtual ~MXKProcessPrimitives() = default;
  // A copy of the environment variables, read on every call.
  virtual std::map<std::string, std::string> environment() = 0;
  // Ends the process with `status` at once, after flushing the standard
  // streams, without running destructors that other threads may still need.
  virtual void exitWithStatus(int status) = 0;
};

#pragma once
// The process's environment.

#include <map>
#include <string>

class MXKProcessPrimitives {
 public:
  virtual ~MXKProcessPrimitives() = default;
  // A copy of the environment variables, read on every call.
  virtual std::map<std::string, std::string> environment() = 0;
};

#pragma once
// Asks the system to let an application use the local network.

#include <functional>
#include <string>

class MXKNetworkPermissionPrimitives {
 public:
  virtual ~MXKNetworkPermissionPrimitives() = default;
  // False when the request could not be made.
  virtual bool requestNetworkPermissionForBundleIdentifierCompletion(const std::string& bundleIdentifier,
                                                                     std::function<void()> completion) = 0;
};

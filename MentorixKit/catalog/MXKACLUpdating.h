#pragma once
// Adds the current process to the access list of a keychain item's private
// key. The completion gets nothing on success, else the error; requests and
// completions are on the main thread.

#include <functional>
#include <optional>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"

class MXKACLUpdating {
 public:
  using Completion = std::function<void(PFErrorRef error)>;
  virtual ~MXKACLUpdating() = default;
  virtual void addCurrentProcessToACLForPersistentID(const std::optional<PFData>& persistentID,
                                                      Completion completion) = 0;
};

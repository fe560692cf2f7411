#pragma once
// Something that knows this computer's current IP address and announces
// changes of it under the observable key "IPAddress".

#include <optional>
#include <string>

#include "platform/foundation/PFObservable.h"

inline constexpr const char* LSKIPAddressKey = "IPAddress";

class LSKIPAddressProviding : public PFObservable {
 public:
  // The address in its text form; nothing while the computer has none.
  virtual std::optional<std::string> IPAddress() const = 0;
};

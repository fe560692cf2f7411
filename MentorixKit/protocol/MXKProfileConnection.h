#pragma once
// How the computer is managed: whether it runs the ephemeral multi-user mode
// of shared devices, and whether the management lets the teacher see
// student screens. One object per process.

#include <memory>

#include "platform/foundation/PFObject.h"

class MXKProfileConnection : public PFObject {
 public:
  static const std::shared_ptr<MXKProfileConnection>& sharedConnection();

  bool isEphemeralMultiUser() const;
  // NO when screenshots or remote screen observation are explicitly not
  // allowed; otherwise YES.
  bool isScreenObservationAllowed() const;

  MXKProfileConnection() = default;
};

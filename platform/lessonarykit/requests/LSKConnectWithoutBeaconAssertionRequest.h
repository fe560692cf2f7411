#pragma once
// Asks a student device to stay connected to the teacher, even where it
// cannot see the class-session beacon, for as long as the request runs.

#include "platform/kestrix/KXTTaskRequest.h"

class LSKConnectWithoutBeaconAssertionRequest : public KXTTaskRequest {
 public:
  LSKConnectWithoutBeaconAssertionRequest() = default;
  explicit LSKConnectWithoutBeaconAssertionRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  // Out of line: it anchors the class (and its registration) in the library.
  void encodeWithCoder(PFCoder& coder) const override;
};

#pragma once
// Makes a student device look for its casting routes again. The fresh list
// arrives as a change of the device's availableBeamcastRoutes, not as an
// answer to this request.

#include "platform/kestrix/KXTTaskRequest.h"

class LSKUpdatePickableBeamcastRoutesRequest : public KXTTaskRequest {
 public:
  LSKUpdatePickableBeamcastRoutesRequest() = default;
  explicit LSKUpdatePickableBeamcastRoutesRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  // Out of line: it anchors the class (and its registration) in the library.
  void encodeWithCoder(PFCoder& coder) const override;
};

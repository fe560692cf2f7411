#pragma once
// Does nothing; answers whether the peer serves requests at all.

#include "platform/kestrix/KXTTaskRequest.h"

class LSKEmptyRequest : public KXTTaskRequest {
 public:
  LSKEmptyRequest() = default;
  explicit LSKEmptyRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  // Out of line: it anchors the class (and its registration) in the library.
  void encodeWithCoder(PFCoder& coder) const override;
};

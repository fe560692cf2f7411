#pragma once
// Asks the teacher daemon which class (control group) is in session.

#include <string>

#include "platform/kestrix/KXTTaskRequest.h"

class LSKFetchActiveControlGroupIdentifierRequest : public KXTTaskRequest {
 public:
  LSKFetchActiveControlGroupIdentifierRequest() = default;
  explicit LSKFetchActiveControlGroupIdentifierRequest(PFCoder& coder);

  std::string whitelistedClassForResultObject() const override {
    return "LSKFetchActiveControlGroupIdentifierResultObject";
  }
  void encodeWithCoder(PFCoder& coder) const override;
};

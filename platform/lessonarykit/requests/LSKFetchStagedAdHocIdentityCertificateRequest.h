#pragma once
// Asks a student device for the certificate (DER) of the identity it has
// staged for the next class.

#include "platform/kestrix/KXTTaskRequest.h"

class LSKFetchStagedAdHocIdentityCertificateRequest : public KXTTaskRequest {
 public:
  LSKFetchStagedAdHocIdentityCertificateRequest() = default;
  explicit LSKFetchStagedAdHocIdentityCertificateRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  // Out of line: it anchors the class (and its registration) in the library.
  void encodeWithCoder(PFCoder& coder) const override;

  std::string whitelistedClassForResultObject() const override {
    return "LSKFetchStagedAdHocIdentityCertificateResultObject";
  }
};

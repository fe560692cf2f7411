/*
 * Declares a result around one optional block of data, which starts out unset and is filled by the
 * setter or the coder constructor.
 */
#pragma once
// The staged certificate (DER); nothing when the device has none.

#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class LSKFetchStagedAdHocIdentityCertificateResultObject : public KXTTaskResultObject {
 public:
  LSKFetchStagedAdHocIdentityCertificateResultObject() = default;
  explicit LSKFetchStagedAdHocIdentityCertificateResultObject(PFCoder& coder);

  const std::optional<PFData>& stagedAdHocIdentityCertificate() const { return stagedAdHocIdentityCertificate_; }
  // Takes its argument by value and moves it in; passing std::nullopt clears an earlier
  // certificate.
  void setStagedAdHocIdentityCertificate(std::optional<PFData> value) {
    stagedAdHocIdentityCertificate_ = std::move(value);
  }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::optional<PFData> stagedAdHocIdentityCertificate_;
};

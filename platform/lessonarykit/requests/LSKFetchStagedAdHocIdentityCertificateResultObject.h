/*
 * Holds the certificate bytes as an optional that is empty until the setter or decoding fills it.
 * The class stores the bytes as given and does not parse them, so a reader must first test for
 * presence and then decode the DER itself.
 */
#pragma once
// The staged certificate (DER); nothing when the device has none.

#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class LSKFetchStagedAdHocIdentityCertificateResultObject : public KXTTaskResultObject {
 public:
  LSKFetchStagedAdHocIdentityCertificateResultObject() = default;
  PF_CODED_FIELDS(LSKFetchStagedAdHocIdentityCertificateResultObject)

 public:
  const std::optional<PFData>& stagedAdHocIdentityCertificate() const { return stagedAdHocIdentityCertificate_; }
  void setStagedAdHocIdentityCertificate(std::optional<PFData> value) {
    stagedAdHocIdentityCertificate_ = std::move(value);
  }
  std::string description() const override;

 private:
  std::optional<PFData> stagedAdHocIdentityCertificate_;
};

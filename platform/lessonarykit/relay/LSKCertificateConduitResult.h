#pragma once
// What a certificate conduit's fetch ends with: the certificates the device
// sent, as DER data, in the order sent.

#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"

class LSKCertificateConduitResult : public PFObject {
 public:
  explicit LSKCertificateConduitResult(std::vector<PFData> certificateDatas)
      : certificateDatas_(std::move(certificateDatas)) {}
  const std::vector<PFData>& certificateDatas() const { return certificateDatas_; }

 private:
  std::vector<PFData> certificateDatas_;
};

#pragma once
// The answer to a certificate request broadcast over the relay: the
// certificates (DER) the requester asked for, or the invalid result (a
// request this side does not serve). Dictionary form: {"certificates": [data]}
// or {"invalidRequest": true}.

#include <memory>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class LSKCertificatesRequestResult : public PFObject {
 public:
  static std::shared_ptr<LSKCertificatesRequestResult> invalidResult();
  static std::shared_ptr<LSKCertificatesRequestResult> resultWithCertificateDataCollection(std::vector<PFData> datas);
  // Nothing for a dictionary that is neither form (or holds other than data).
  static std::shared_ptr<LSKCertificatesRequestResult> resultWithDictionary(const PFValue::Dictionary& dictionary);

  bool isValid() const { return valid_; }
  const std::vector<PFData>& certificateDatas() const { return datas_; }
  PFValue::Dictionary dictionaryValue() const;
  std::string description() const override;

  LSKCertificatesRequestResult(bool valid, std::vector<PFData> datas) : valid_(valid), datas_(std::move(datas)) {}

 private:
  bool valid_;
  std::vector<PFData> datas_;
};

using LSKCertificatesRequestResultRef = std::shared_ptr<LSKCertificatesRequestResult>;

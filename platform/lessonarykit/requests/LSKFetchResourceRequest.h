/*
 * Holds one optional URL and names the class the answer is to have. A default-built request has no
 * URL until the setter or decoding supplies one.
 */
#pragma once
// Fetches the bytes at a URL (a picture, a shared file).

#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFURL.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKFetchResourceRequest : public KXTTaskRequest {
 public:
  LSKFetchResourceRequest() = default;
  PF_CODED_FIELDS(LSKFetchResourceRequest)

 public:
  const std::optional<PFURL>& resourceURL() const { return resourceURL_; }
  void setResourceURL(std::optional<PFURL> value) { resourceURL_ = std::move(value); }

  std::string whitelistedClassForResultObject() const override { return "LSKFetchResourceResultObject"; }
  std::string description() const override;

 private:
  std::optional<PFURL> resourceURL_;
};

/*
 * Declares a request with one optional URL, set by a caller or restored from a coder.
 */
#pragma once
// Fetches the bytes at a URL (a picture, a shared file).

#include <optional>
#include <string>

#include "platform/foundation/PFURL.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKFetchResourceRequest : public KXTTaskRequest {
 public:
  LSKFetchResourceRequest() = default;
  explicit LSKFetchResourceRequest(PFCoder& coder);

  const std::optional<PFURL>& resourceURL() const { return resourceURL_; }
  void setResourceURL(std::optional<PFURL> value) { resourceURL_ = std::move(value); }

  // The result class is named by string, so renaming that class means changing this too.
  std::string whitelistedClassForResultObject() const override { return "LSKFetchResourceResultObject"; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::optional<PFURL> resourceURL_;
};

#pragma once
// What a downloader asks the file server of a hosted resource: the bytes of
// the resource named by its token from `offset`, at most `length` of them.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKHostedResourceChunkRequest : public KXTTaskRequest {
 public:
  // The most bytes one answer carries, well below a frame's limit.
  static constexpr std::int64_t kMaximumChunkLength = 256 * 1024;

  LSKHostedResourceChunkRequest() = default;
  PF_CODED_FIELDS(LSKHostedResourceChunkRequest)

  const std::optional<std::string>& resourceToken() const { return resourceToken_; }
  void setResourceToken(std::optional<std::string> token) { resourceToken_ = std::move(token); }
  std::int64_t offset() const { return offset_; }
  void setOffset(std::int64_t offset) { offset_ = offset; }
  std::int64_t length() const { return length_; }
  void setLength(std::int64_t length) { length_ = length; }

  std::string whitelistedClassForResultObject() const override { return "LSKHostedResourceChunkResultObject"; }
  std::string description() const override;

 private:
  std::optional<std::string> resourceToken_;
  std::int64_t offset_ = 0;
  std::int64_t length_ = 0;
};

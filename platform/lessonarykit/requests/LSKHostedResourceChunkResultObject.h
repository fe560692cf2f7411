#pragma once
// The file server's answer to a chunk request: the bytes read and the size
// of the whole resource, so the downloader knows when it has all of it.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class LSKHostedResourceChunkResultObject : public KXTTaskResultObject {
 public:
  LSKHostedResourceChunkResultObject() = default;
  PF_CODED_FIELDS(LSKHostedResourceChunkResultObject)

  const std::optional<PFData>& data() const { return data_; }
  void setData(std::optional<PFData> data) { data_ = std::move(data); }
  std::int64_t fileSize() const { return fileSize_; }
  void setFileSize(std::int64_t size) { fileSize_ = size; }

  std::string description() const override;

 private:
  std::optional<PFData> data_;
  std::int64_t fileSize_ = 0;
};

#pragma once
// Facts about one result of a metadata query.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFURL.h"

enum MXKFileDownloadStatus : long {
  MXKFileDownloadStatusUnknown = 0,
  MXKFileDownloadStatusCurrent = 1,        // the newest version is local
  MXKFileDownloadStatusDownloaded = 2,     // a local version exists, possibly not the newest
  MXKFileDownloadStatusNotDownloaded = 3,
};

class MXKFileMetadata {
 public:
  virtual ~MXKFileMetadata() = default;
  virtual std::optional<PFURL> url() const = 0;
  virtual std::optional<PFDate> lastModifiedDate() const = 0;
  virtual std::optional<std::string> displayName() const = 0;
  virtual std::optional<std::string> contentType() const = 0;
  virtual double downloadPercentage() const = 0;
  virtual bool isDownloading() const = 0;
  virtual bool isUploading() const = 0;
  virtual std::uint64_t size() const = 0;
  virtual MXKFileDownloadStatus downloadStatus() const = 0;
};

#pragma once
// One metadata-query result over the query's item: a dictionary of item
// attributes, read on every call. A value of the wrong kind reads as
// nothing, zero or NO.

#include "MentorixKit/core/files/MXKFileMetadata.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

// Item attributes (their values are the names peers use).
inline constexpr const char* MXKMetadataItemURLKey = "NSMetadataItemURLKey";
inline constexpr const char* MXKMetadataItemDisplayNameKey = "NSMetadataItemDisplayNameKey";
inline constexpr const char* MXKMetadataItemContentTypeKey = "NSMetadataItemContentTypeKey";
inline constexpr const char* MXKMetadataItemFSSizeKey = "NSMetadataItemFSSizeKey";
inline constexpr const char* MXKMetadataItemFSContentChangeDateKey = "NSMetadataItemFSContentChangeDateKey";
inline constexpr const char* MXKMetadataUbiquitousItemPercentDownloadedKey = "NSMetadataUbiquitousItemPercentDownloadedKey";
inline constexpr const char* MXKMetadataUbiquitousItemIsDownloadingKey = "NSMetadataUbiquitousItemIsDownloadingKey";
inline constexpr const char* MXKMetadataUbiquitousItemIsUploadingKey = "NSMetadataUbiquitousItemIsUploadingKey";
// Values are the PFURLUbiquitousItemDownloadingStatus… texts.
inline constexpr const char* MXKMetadataUbiquitousItemDownloadingStatusKey =
    "NSMetadataUbiquitousItemDownloadingStatusKey";

class MXKConcreteFileMetadata : public PFObject, public MXKFileMetadata {
 public:
  explicit MXKConcreteFileMetadata(PFValue::Dictionary item) : item_(std::move(item)) {}

  const PFValue::Dictionary& item() const { return item_; }

  std::optional<PFURL> url() const override;
  std::optional<PFDate> lastModifiedDate() const override;
  // Without its path extension.
  std::optional<std::string> displayName() const override;
  std::optional<std::string> contentType() const override;
  double downloadPercentage() const override;
  bool isDownloading() const override;
  bool isUploading() const override;
  std::uint64_t size() const override;
  MXKFileDownloadStatus downloadStatus() const override;

  std::string description() const override;

 private:
  const PFValue& value(const char* key) const;
  PFValue::Dictionary item_;
};

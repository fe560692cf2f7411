/*
 * Presents the attribute dictionary of one metadata query item through typed accessors. Each goes
 * through value(), so a missing key and a value of the wrong type both end in the accessor's
 * fallback: nothing, zero, false or an unknown status.
 */
#include "MentorixKit/core/files/MXKConcreteFileMetadata.h"

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFURLResources.h"

// Returns a reference, either into `item_` or to the shared null value, so lookups copy nothing
// and callers need no separate test for a missing key.
const PFValue& MXKConcreteFileMetadata::value(const char* key) const {
  auto it = item_.find(key);
  return it == item_.end() ? PFValue::null() : it->second;
}

std::optional<PFURL> MXKConcreteFileMetadata::url() const {
  const PFURL* url = value(MXKMetadataItemURLKey).urlValue();
  return url ? std::optional<PFURL>(*url) : std::nullopt;
}

std::optional<PFDate> MXKConcreteFileMetadata::lastModifiedDate() const {
  return value(MXKMetadataItemFSContentChangeDateKey).dateValue();
}

std::optional<std::string> MXKConcreteFileMetadata::displayName() const {
  const std::string* name = value(MXKMetadataItemDisplayNameKey).stringValue();
  if (!name) return std::nullopt;
  // The file name without its extension, cut once: a name the query
  // already shows without its extension (the file hides it) is kept, since
  // a second cut would take a part of the name itself.
  auto url = this->url();
  // A name that differs from the URL's last component is taken as already cut. For a file
  // Plan.v2.agenda shown as "Plan.v2", cutting again would leave "Plan".
  if (url && *name != url->lastPathComponent()) return *name;
  const std::string extension = PFPathExtension(*name);
  // The extra 1 is the dot, which the extension does not include: "Plan.v2.agenda" has 14
  // characters, and 14 - 6 - 1 = 7 keeps "Plan.v2".
  return extension.empty() ? *name : name->substr(0, name->size() - extension.size() - 1);
}

std::optional<std::string> MXKConcreteFileMetadata::contentType() const {
  const std::string* type = value(MXKMetadataItemContentTypeKey).stringValue();
  return type ? std::optional<std::string>(*type) : std::nullopt;
}

double MXKConcreteFileMetadata::downloadPercentage() const {
  return value(MXKMetadataUbiquitousItemPercentDownloadedKey).realValue().value_or(0.0);
}

bool MXKConcreteFileMetadata::isDownloading() const {
  return value(MXKMetadataUbiquitousItemIsDownloadingKey).boolValue().value_or(false);
}

bool MXKConcreteFileMetadata::isUploading() const {
  return value(MXKMetadataUbiquitousItemIsUploadingKey).boolValue().value_or(false);
}

std::uint64_t MXKConcreteFileMetadata::size() const {
  const PFValue& v = value(MXKMetadataItemFSSizeKey);
  // Only integers are accepted, and a negative one becomes 0; cast to unsigned, it would turn into
  // a huge size.
  auto n = v.isInteger() ? v.integerValue() : std::nullopt;
  return n && *n > 0 ? static_cast<std::uint64_t>(*n) : 0;
}

MXKFileDownloadStatus MXKConcreteFileMetadata::downloadStatus() const {
  const std::string* status = value(MXKMetadataUbiquitousItemDownloadingStatusKey).stringValue();
  // No status means unknown, while a status string other than the two compared below counts as
  // current.
  if (!status) return MXKFileDownloadStatusUnknown;
  if (*status == PFURLUbiquitousItemDownloadingStatusDownloaded) return MXKFileDownloadStatusDownloaded;
  if (*status == PFURLUbiquitousItemDownloadingStatusNotDownloaded) return MXKFileDownloadStatusNotDownloaded;
  return MXKFileDownloadStatusCurrent;
}

std::string MXKConcreteFileMetadata::description() const {
  return PFFormat("<%@: %@>", className(), PFValue(item_).description());
}

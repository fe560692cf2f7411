/*
 * Turns the metadata of a cloud file into a pointer that holds its URL and an agenda descriptor,
 * without needing the file's content. The document identifier and link flag are fetched first, and
 * the descriptor is then built while the bookmark URL is being accessed. A missing URL or a
 * failure in that step gives null.
 */
#include "MentorixKit/agenda_store/MXKAgendaCloudFilePointer.h"

#include "MentorixKit/agenda_store/MXKFileSystemPrimitivesBookmarkAccess.h"
#include "MentorixKit/core/files/MXKFileMetadata.h"
#include "MentorixKit/core/files/MXKURLResources.h"
#include "platform/foundation/PFURLResources.h"

// A running transfer outranks the stored state, and downloading outranks uploading when both are
// set. An unknown status gives 0.
std::int64_t MXKAgendaCloudFilePointer::downloadStatusForMetadata(const MXKFileMetadata& metadata) {
  if (metadata.isDownloading()) return MXKAgendaDownloadStatusDownloading;
  if (metadata.isUploading()) return MXKAgendaDownloadStatusUploading;
  switch (metadata.downloadStatus()) {
    case MXKFileDownloadStatusCurrent:
    case MXKFileDownloadStatusDownloaded:
      return MXKAgendaDownloadStatusDownloaded;
    case MXKFileDownloadStatusNotDownloaded:
      return MXKAgendaDownloadStatusNotDownloaded;
    case MXKFileDownloadStatusUnknown:
      break;
  }
  return 0;
}

std::shared_ptr<MXKAgendaCloudFilePointer> MXKAgendaCloudFilePointer::initWithMetadata(const MXKFileMetadata& metadata) {
  auto url = metadata.url();
  if (!url) return nullptr;
  auto fileSystem = MXKAgendaDescriptor::fileSystem();
  // The file may not be downloaded: its promised values stand for it. A
  // failure leaves them absent.
  auto promised =
      fileSystem->promisedResourceValuesForKeysFromURL({PFURLDocumentIdentifierKey, PFURLIsSymbolicLinkKey}, *url);
  std::optional<std::int64_t> documentIdentifier = promised ? promised->documentIdentifier() : std::nullopt;
  // Only a flag that is present and true marks a link. A missing document identifier, by contrast,
  // refuses the file below.
  bool isLink = false;
  if (promised) {
    if (auto found = promised->resources().find(PFURLIsSymbolicLinkKey); found != promised->resources().end())
      isLink = found->second.boolValue().value_or(false);
  }
  auto descriptor = mxk_accessingBookmarkURL<MXKAgendaDescriptorRef>(
      fileSystem, *url, [&](const PFURL& accessed) -> PFResult<MXKAgendaDescriptorRef> {
        auto displayName = metadata.displayName();
        auto modified = metadata.lastModifiedDate();
        if (!documentIdentifier || !displayName || !modified || isLink)
          return MXKError(MXKErrorCodeFileMissingResources);
        PFErrorRef error;
        MXKBookmarkURLRef bookmark = MXKBookmarkURL::initWithURL(accessed, &error);
        return MXKAgendaDescriptorRef(std::make_shared<MXKAgendaDescriptor>(
            mxk_agendaDocumentIdentifier(*documentIdentifier), *displayName, MXKAgendaLocationKindNimbra,
            downloadStatusForMetadata(metadata), *modified, metadata.downloadPercentage(), std::move(bookmark),
            false));
      });
  // The error stops here, so callers learn that there is no pointer but not why.
  if (!descriptor.ok()) return nullptr;
  return std::make_shared<MXKAgendaCloudFilePointer>(*url, std::move(descriptor).value());
}

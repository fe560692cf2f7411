#include "MentorixKit/agenda_store/MXKAgendaCloudFilePointer.h"

#include "MentorixKit/agenda_store/MXKAgendaLocalFilePointer.h"
#include "MentorixKit/core/files/MXKFileMetadata.h"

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
  auto base = MXKAgendaLocalFilePointer::descriptorForURL(*url, MXKAgendaLocationKindNimbra, false);
  if (!base.ok()) return nullptr;
  const auto& file = *base.value();
  auto descriptor = std::make_shared<MXKAgendaDescriptor>(
      file.identifier(), file.displayName(), MXKAgendaLocationKindNimbra, downloadStatusForMetadata(metadata),
      metadata.lastModifiedDate().value_or(file.lastModificationDate()), metadata.downloadPercentage(),
      file.bookmark(), false);
  return std::make_shared<MXKAgendaCloudFilePointer>(*url, std::move(descriptor));
}

#include "MentorixKit/agenda_store/MXKAgendaLocalFilePointer.h"

#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/agenda_store/MXKAgendaFileNameAdditions.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKURLResources.h"
#include "platform/foundation/PFURLResources.h"

PFResult<std::shared_ptr<MXKAgendaLocalFilePointer>> MXKAgendaLocalFilePointer::initWithURL(const PFURL& url,
                                                                                          std::int64_t locationKind,
                                                                                          bool isNimbraAvailable) {
  auto descriptor =
      descriptorForURL(url, locationKind, isNimbraAvailable && locationKind == MXKAgendaLocationKindLocal);
  if (!descriptor.ok()) return descriptor.error();
  return std::make_shared<MXKAgendaLocalFilePointer>(url, std::move(descriptor).value());
}

PFResult<MXKAgendaDescriptorRef> MXKAgendaLocalFilePointer::descriptorForURL(const PFURL& url,
                                                                            std::int64_t locationKind,
                                                                            bool canMigrateToCloud) {
  auto fileSystem = MXKAgendaDescriptor::fileSystem();
  PFErrorRef error;
  auto resources = fileSystem->resourceValuesForKeysFromURL(
      {PFURLContentModificationDateKey, PFURLIsSymbolicLinkKey, PFURLDocumentIdentifierKey}, url, &error);
  // The reason underneath is not passed on: to the sources a package is
  // either listed or left out.
  if (!resources) return MXKError(MXKErrorCodeFileMissingResources);
  const PFValue* link = nullptr;
  if (auto found = resources->resources().find(PFURLIsSymbolicLinkKey); found != resources->resources().end())
    link = &found->second;
  auto modified = resources->lastModificationDate();
  auto documentIdentifier = resources->documentIdentifier();
  if ((link && link->boolValue().value_or(false)) || !modified || !documentIdentifier)
    return MXKError(MXKErrorCodeFileMissingResources);
  auto bookmark = MXKBookmarkURL::initWithURL(url, &error);
  if (!bookmark) return MXKError(MXKErrorCodeFileMissingResources);
  std::string name = mxk_deletingPathExtension(url.lastPathComponent());
  return MXKAgendaDescriptorRef(std::make_shared<MXKAgendaDescriptor>(
      mxk_agendaDocumentIdentifier(*documentIdentifier), std::move(name), locationKind,
      MXKAgendaDownloadStatusDownloaded, *modified, 0.0, std::move(bookmark), canMigrateToCloud));
}

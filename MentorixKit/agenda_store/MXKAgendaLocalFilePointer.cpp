/*
 * Builds the pointer for a package that is read as a file. The factory has the descriptor made
 * first and creates a pointer only if that succeeds. Making a descriptor can change the package on
 * disk: one without a document identifier is marked and its attributes are read again. Each reason
 * for leaving a package out is logged, while the caller gets the same error code for all of them.
 */
#include "MentorixKit/agenda_store/MXKAgendaLocalFilePointer.h"

#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/agenda_store/MXKAgendaDocumentVersioning.h"
#include "MentorixKit/agenda_store/MXKAgendaFileNameAdditions.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKURLResources.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFURLResources.h"

PFResult<std::shared_ptr<MXKAgendaLocalFilePointer>> MXKAgendaLocalFilePointer::initWithURL(const PFURL& url,
                                                                                          std::int64_t locationKind,
                                                                                          bool isNimbraAvailable) {
  // Both conditions must hold for the package to be movable: a package in the cloud folder gets
  // false even when the cloud is available, since it is already there.
  auto descriptor =
      descriptorForURL(url, locationKind, isNimbraAvailable && locationKind == MXKAgendaLocationKindLocal);
  if (!descriptor.ok()) return descriptor.error();
  return std::make_shared<MXKAgendaLocalFilePointer>(url, std::move(descriptor).value());
}

PFResult<MXKAgendaDescriptorRef> MXKAgendaLocalFilePointer::descriptorForURL(const PFURL& url,
                                                                            std::int64_t locationKind,
                                                                            bool canMigrateToCloud) {
  auto fileSystem = MXKAgendaDescriptor::fileSystem();
  // The reason underneath is not passed on: to the sources a package is
  // either listed or left out. Why it is left out is logged.
  auto leftOut = [&url](const char* why) {
    mxk_lessonaryGeneral().error("Agenda package %{public}@ is not listed: %{public}@", url.lastPathComponent(), why);
    return MXKError(MXKErrorCodeFileMissingResources);
  };
  PFErrorRef error;
  std::shared_ptr<MXKURLResources> resources;
  // Two passes at most. The first may find no identifier and mark the package; the second is
  // needed because the values in hand were read before the mark. The second pass ends the loop
  // whether or not an identifier has appeared, so a package is not marked over and over.
  for (int attempt = 0; attempt < 2; ++attempt) {
    resources = fileSystem->resourceValuesForKeysFromURL(
        {PFURLContentModificationDateKey, PFURLIsSymbolicLinkKey, PFURLDocumentIdentifierKey}, url, &error);
    if (!resources) return leftOut("its attributes cannot be read");
    const PFValue* link = nullptr;
    if (auto found = resources->resources().find(PFURLIsSymbolicLinkKey); found != resources->resources().end())
      link = &found->second;
    // Tested before the marking step, so a link is turned away before anything is written. A
    // missing value counts as not being a link.
    if (link && link->boolValue().value_or(false)) return leftOut("it is a symbolic link");
    if (resources->documentIdentifier() || attempt > 0) break;
    // Not marked on this inode (a copy, a restore, a package moved in): it
    // gets an identifier of its own, as a copy made by the store does.
    auto marked = mxk_markAgendaPackageForDocumentVersioning(*fileSystem, url);
    if (!marked.ok()) return leftOut("it cannot be given a document identifier");
    mxk_lessonaryGeneral().info("Agenda package %{public}@ was given a document identifier of its own",
                                url.lastPathComponent());
  }
  auto modified = resources->lastModificationDate();
  auto documentIdentifier = resources->documentIdentifier();
  // Still needed after the loop, because the second pass can also end without an identifier.
  if (!documentIdentifier) return leftOut("it has no document identifier");
  if (!modified) return leftOut("it has no modification date");
  auto bookmark = MXKBookmarkURL::initWithURL(url, &error);
  if (!bookmark) return leftOut("no bookmark can be made for it");
  std::string name = mxk_deletingPathExtension(url.lastPathComponent());
  // The library identifier is derived from the document identifier, not from the name or path. The
  // 0.0 is the download percentage, which stays at zero although the status is downloaded.
  return MXKAgendaDescriptorRef(std::make_shared<MXKAgendaDescriptor>(
      mxk_agendaDocumentIdentifier(*documentIdentifier), std::move(name), locationKind,
      MXKAgendaDownloadStatusDownloaded, *modified, 0.0, std::move(bookmark), canMigrateToCloud));
}

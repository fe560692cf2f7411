// Create, rename, delete and duplicate, and the document-versioning mark
// every new, moved or copied package gets before it is identified.
#include <fcntl.h>

#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/agenda_store/MXKAgendaDocumentVersioning.h"
#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/agenda_store/MXKCoordinatedFileCreation.h"
#include "MentorixKit/agenda_store/MXKLocalAgendaSource.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileActionPair.h"
#include "MentorixKit/core/files/MXKFileDescriptor.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFDocumentIdentity.h"

namespace {

// Keeps the reported error, or builds one from the fallback code when a call failed without giving
// any.
PFErrorRef libraryChangesError(const PFErrorRef& error, long fallbackCode) {
  return error ? error : MXKError(fallbackCode);
}

}  // namespace

// Marks the package and makes the local source reload only when the marking call answers true,
// which spares a reload otherwise.
PFStatus MXKAgendaStore::updateURLForDocumentVersioningIfNeeded(const PFURL& url) {
  auto marked = mxk_markAgendaPackageForDocumentVersioning(*MXK::P()->fileSystem(), url);
  if (!marked.ok()) return marked.error();
  // The local folder lists packages only once they have an identifier.
  if (marked.value()) localSource()->forceReload();
  return PFSuccess();
}

// Create calls only the marking step. Rename, duplicate, ingest and migration come through here,
// because the identifier has to be read from the package at its new place.
PFResult<std::string> MXKAgendaStore::markAndIdentify(const PFURL& url) {
  auto marked = updateURLForDocumentVersioningIfNeeded(url);
  if (!marked.ok()) return marked.error();
  PFErrorRef error;
  auto identifier = MXKAgendaDescriptor::makeIdentifierFromURL(url, &error);
  if (!identifier) return libraryChangesError(error, MXKErrorCodeFileMissingResources);
  return *identifier;
}

// The package is built in memory, written to the destination folder, marked and then described.
// Failures up to the write come back before the new package is on disk.
PFResult<MXKShallowAgendaDescriptorRef> MXKAgendaStore::createAgendaFilename(const std::string& filename) {
  auto checked = checkFileNameComponent(filename, "filename");
  if (!checked.ok()) return checked.error();
  auto destination = destinationSource();
  if (!destination.ok()) return destination.error();
  const auto& [source, folder] = destination.value();

  PFErrorRef error;
  // Starting from an empty directory node lets updateToAgenda fill in the content without touching
  // the disk.
  auto package = MXKAgendaPackage::packageOpeningRootNode(MXK::P()->fileSystem()->emptyDirectoryNode());
  auto agenda = std::make_shared<MXKMutableAgenda>();
  agenda->setTitle(MXKAgendaPackage::defaultAgendaName());
  agenda->upsertItem(std::make_shared<MXKAgendaItem>(PFValue(60.0), MXKAgendaPackage::defaultAgendaItemTitle()));
  if (!package->updateToAgenda(*agenda, &error)) return libraryChangesError(error, MXKErrorCodeAgendaFileMalformed);

  // The source is made ready before the write, and a failure here stops the creation.
  auto bootstrapped = source->bootstrapForWriting();
  if (!bootstrapped.ok()) return bootstrapped.error();
  auto written = package->writeToDirectoryURLWithName(folder, filename, &error);
  if (!written) return libraryChangesError(error, MXKErrorCodeFileNameExists);

  // Marking uses the URL returned by the write, and it must precede the descriptor below, which is
  // made from the same package.
  auto marked = updateURLForDocumentVersioningIfNeeded(*written);
  if (!marked.ok()) return marked.error();
  auto shallow = MXKShallowAgendaDescriptor::initWithURL(*written, &error);
  if (!shallow) return libraryChangesError(error, MXKErrorCodeFileMissingResources);
  return MXKShallowAgendaDescriptorRef(std::move(shallow));
}

// Moves the package within its own folder and completes with the identifier read at the new
// location, which callers should use from then on.
void MXKAgendaStore::renameAgendaWithIdentifierToCompletion(const std::string& identifier, const std::string& name,
                                                            Completion<std::string> completion) {
  auto pointer = filePointerMatching(identifier);
  if (!pointer.ok()) return completion(pointer.error());
  auto checked = checkFileNameComponent(name, "name");
  if (!checked.ok()) return completion(checked.error());
  const PFURL source = pointer.value()->url();
  const PFURL folder = source.URLByDeletingLastPathComponent();
  // The extension is added here, so name comes without it: "Week 1" becomes "Week 1", a dot and
  // MXKAgendaFileExtension.
  const PFURL destination = folder.URLByAppendingPathComponent(name + "." + MXKAgendaFileExtension, true);
  // A rename may not change the folder. A name such as "a/b" would give a parent one level deeper
  // than folder, and the comparison would reject it.
  if (destination.URLByDeletingLastPathComponent().path() != folder.path())
    return completion(MXKInvalidParameter("name"));
  // The strong reference keeps the store alive until the move is finished, since the completion
  // still has to mark and identify the package.
  auto self = sharedAs<MXKAgendaStore>();
  MXK::P()->fileSystem()->coordinateMoveWithActionPairsCompletion(
      {std::make_shared<MXKFileActionPair>(source, destination)},
      [self, destination, completion = std::move(completion)](PFErrorRef error) {
        if (error) return completion(error);
        completion(self->markAndIdentify(destination));
      });
}

// Each identifier being deleted has an entry in deletingAgendasIDs_: removals counts the deletions
// still running, and removed says that one succeeded or there was nothing to remove. The entry is
// made before the removal starts and settled when it ends.
void MXKAgendaStore::deleteAgendasWithIdentifiersCompletion(const std::vector<std::string>& identifiers,
                                                            ErrorCompletion completion) {
  auto selected = filePointersMatching(identifiers);
  if (!selected.ok()) return completion(selected.error());
  std::set<std::string> removing;
  std::vector<PFURL> urls;
  // Two pointers may share an identifier. The set then holds it once while both URLs are removed,
  // so the count goes up and down once per call.
  for (const auto& pointer : selected.value()) {
    removing.insert(pointer->identifier());
    urls.push_back(pointer->url());
  }
  // A set, so that asking for "A" twice in one call raises its count by one, matching the single
  // decrement in the completion.
  const std::set<std::string> requested(identifiers.begin(), identifiers.end());
  // Hidden at once, before any file is touched.
  deletingAgendasIDs_.modify([&](DeletingAgendas& deleting) {
    for (const auto& identifier : requested) {
      if (removing.count(identifier)) {
        ++deleting[identifier].removals;
      } else if (!deleting.count(identifier)) {
        // Nothing to remove: hidden until the sources' next list.
        deleting[identifier].removed = true;
      }
    }
  });
  // Only a weak reference is held, as the store is needed just to update the hidden entries. If it
  // is gone, the completion is still called with the result.
  std::weak_ptr<MXKAgendaStore> weakStore = sharedAs<MXKAgendaStore>();
  MXK::P()->fileSystem()->removeCoordinatedItemsAtURLsCompletion(
      urls, [weakStore, removing, completion = std::move(completion)](PFErrorRef error) {
        if (auto store = weakStore.lock()) {
          store->deletingAgendasIDs_.modify([&](DeletingAgendas& deleting) {
            for (const auto& identifier : removing) {
              auto entry = deleting.find(identifier);
              if (entry == deleting.end()) continue;  // the sources no longer report it
              // With two overlapping deletions of "A", removals is 2. If the first fails it drops
              // to 1 and "A" stays hidden; if the second succeeds it drops to 0 with removed set,
              // and the entry is kept.
              --entry->second.removals;
              if (!error) {
                entry->second.removed = true;
              } else if (entry->second.removals <= 0 && !entry->second.removed) {
                // This deletion failed and no other one is removing it: shown again.
                deleting.erase(entry);
              }
            }
          });
        }
        completion(error);
      });
}

// Completes with a map from each original's identifier to the identifier of its copy.
void MXKAgendaStore::duplicateAgendasWithIdentifiersCompletion(const std::vector<std::string>& identifiers,
                                                               Completion<IdentifierMap> completion) {
  auto selected = filePointersMatching(identifiers);
  if (!selected.ok()) return completion(selected.error());
  std::map<PFURL, MXKAgendaFilePointerRef> pointersByURL;
  std::vector<PFURL> urls;
  // Several pointers can lead to the same URL. The emplace succeeds only for the first, so each
  // package is copied once and reported under that pointer's identifier.
  for (const auto& pointer : selected.value())
    if (pointersByURL.emplace(pointer->url(), pointer).second) urls.push_back(pointer->url());
  // Nothing to copy counts as success with an empty map, and the file system is not called.
  if (urls.empty()) return completion(IdentifierMap{});
  auto self = sharedAs<MXKAgendaStore>();
  mxk_duplicateURLs(MXK::P()->fileSystem(), urls,
                    [self, pointersByURL, completion = std::move(completion)](const PFResult<std::map<PFURL, PFURL>>& copies) {
                      // The failure is read only on the path that has one: GCC 12
                      // at -O2 warns falsely of an uninitialised error otherwise.
                      const auto* copied = copies.ok() ? &copies.value() : nullptr;
                      if (!copied) return completion(copies.error());
                      IdentifierMap duplicated;
                      // Results come back keyed by URL, so pointersByURL leads each original back
                      // to its identifier. An original that is not in that map is skipped.
                      for (const auto& [original, copy] : *copied) {
                        auto pointer = pointersByURL.find(original);
                        if (pointer == pointersByURL.end()) continue;
                        auto identifier = self->markAndIdentify(copy);
                        // The first copy that cannot be marked or identified ends the call with
                        // its error, and the pairs gathered so far are not passed on.
                        if (!identifier.ok()) return completion(identifier.error());
                        duplicated[pointer->second->identifier()] = identifier.value();
                      }
                      completion(std::move(duplicated));
                    });
}

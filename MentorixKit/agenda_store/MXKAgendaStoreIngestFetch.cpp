// Taking a package from outside into the library, and reading the library's
// agendas.
#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/agenda_store/MXKCoordinatedFileCreation.h"
#include "MentorixKit/agenda_store/MXKFileSystemPrimitivesBookmarkAccess.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileActionPair.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/files/MXKURLResources.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFURLResources.h"

// Keeps the first read error a package reports.
class MXKAgendaStore::PackageDelegate final : public MXKAgendaPackageDelegate {
 public:
  // Reading a package can report several errors. Once firstError is set, later ones are dropped,
  // so the caller gets the one that came first.
  void agendaPackageEncounteredError(MXKAgendaPackage&, const PFErrorRef& error) override {
    if (!firstError) firstError = error;
  }
  PFErrorRef firstError;
};

namespace {

// A symbolic link is never opened, copied or marked in place of a package.
bool ingestFetchIsSymbolicLink(const PFURL& url) {
  auto resources = MXK::P()->fileSystem()->resourceValuesForKeysFromURL({PFURLIsSymbolicLinkKey}, url, nullptr);
  if (!resources) return false;
  auto found = resources->resources().find(PFURLIsSymbolicLinkKey);
  return found != resources->resources().end() && found->second.boolValue().value_or(false);
}

}  // namespace

// Opening and parsing failures are recorded per identifier, so one bad package does not stop the
// others. The call as a whole fails only when there is no list or the identifiers cannot be
// matched. Without identifiers, the whole current list is read.
PFResult<MXKAgendaStore::FetchedAgendas> MXKAgendaStore::fetchAgendasWithIdentifiers(
    const std::optional<std::vector<std::string>>& identifiers) {
  const auto& current = filePointers_.value();
  // A missing list is an error, unlike an empty list, which gives an empty result.
  if (!current) return MXKError(MXKErrorCodeAgendaStoreNotObserving);
  MXKAgendaFilePointers selected;
  if (identifiers) {
    auto matching = filePointersMatching(*identifiers);
    if (!matching.ok()) return matching.error();
    selected = std::move(matching).value();
  } else {
    selected = *current;
  }
  FetchedAgendas fetched;
  for (const auto& pointer : selected) {
    const std::string& identifier = pointer->descriptor()->identifier();
    // The earlier source's agenda wins for an identifier reported twice.
    if (fetched.agendasByIdentifier.count(identifier) || fetched.errorsByIdentifier.count(identifier)) continue;
    PFErrorRef error;
    auto package = MXKAgendaPackage::packageOpeningURL(pointer->url(), &error);
    if (!package) {
      // The opener may return null without setting an error, so a code is supplied to keep the
      // entry from being null.
      fetched.errorsByIdentifier[identifier] = error ? error : MXKError(MXKErrorCodeFileNotFound);
      continue;
    }
    // An agenda that cannot be parsed is reported, never answered as the
    // empty default a later save would write over the document.
    auto delegate = std::make_shared<PackageDelegate>();
    package->setDelegate(delegate);
    // The delegate has to be set before this read, because the parse errors are reported to it and
    // not returned.
    auto agenda = package->agenda();
    // A reported error outweighs an agenda that came back anyway. A null agenda without an error
    // is still recorded as malformed.
    if (delegate->firstError || !agenda) {
      fetched.errorsByIdentifier[identifier] =
          delegate->firstError ? delegate->firstError : MXKError(MXKErrorCodeAgendaFileMalformed);
      continue;
    }
    fetched.agendasByIdentifier[identifier] = std::move(agenda);
  }
  return fetched;
}

// The package is checked in place, copied into the destination folder, and the copy is then marked
// and identified. The source is left where it is, and each early return happens before anything is
// copied.
void MXKAgendaStore::ingestAgendaAtCompletion(const PFURL& url, Completion<MXKShallowAgendaDescriptorRef> completion) {
  auto fileSystem = MXK::P()->fileSystem();
  // Access may not be needed; without it the ingest still tries.
  auto access = mxk_bookmarkAccessToken(fileSystem, url);
  // A null token means going on without bookmark access. The completion below captures it, so
  // access lasts through the asynchronous copy.
  std::shared_ptr<pub::AnyCancellable> token = access.ok() ? access.value() : nullptr;

  const std::string name = url.lastPathComponent();
  auto checked = checkFileNameComponent(name, "url");
  if (!checked.ok()) return completion(checked.error());
  if (ingestFetchIsSymbolicLink(url)) return completion(MXKInvalidParameter("url"));

  PFErrorRef error;
  auto package = MXKAgendaPackage::packageOpeningURL(url, &error);
  if (!package) return completion(error ? error : MXKError(MXKErrorCodeFileNotFound));
  // Agenda and metadata are read here only so that the delegate hears of errors. The values are
  // thrown away, and a package that reports one is turned down before the copy.
  auto delegate = std::make_shared<PackageDelegate>();
  package->setDelegate(delegate);
  (void)package->agenda();
  (void)package->metadata();
  if (delegate->firstError) return completion(delegate->firstError);

  auto destination = destinationSource();
  if (!destination.ok()) return completion(destination.error());
  const PFURL folder = destination.value().second;
  const PFURL target = folder.URLByAppendingPathComponent(name, url.hasDirectoryPath());
  // The package must land directly in the folder, so the parent of the composed path is compared
  // with it.
  if (target.URLByDeletingLastPathComponent().path() != folder.path()) return completion(MXKInvalidParameter("url"));

  auto self = sharedAs<MXKAgendaStore>();
  // The copy strategy may settle on another name when the target is taken, so the code below
  // relies on the pair handed back and not on target.
  mxk_coordinateCopyWithCollisionStrategy(
      fileSystem, {std::make_shared<MXKFileActionPair>(url, target)}, MXKFileNameGeneration::CollisionStrategy::copy,
      [self, token, completion = std::move(completion)](PFResult<std::vector<MXKFileActionPairRef>> created) {
        if (!created.ok()) return completion(created.error());
        // Success with no pairs means nothing was copied, and front() on an empty list would be
        // undefined.
        if (created.value().empty()) return completion(MXKError(MXKErrorCodeFileNotFound));
        const PFURL copy = created.value().front()->destinationURL();
        // Marking comes before the bookmark and the descriptor are made, so a copy that cannot be
        // marked or identified is never returned as ingested.
        auto identifier = self->markAndIdentify(copy);
        if (!identifier.ok()) return completion(identifier.error());
        PFErrorRef bookmarkError;
        auto bookmark = MXKBookmarkURL::initWithURL(copy, &bookmarkError);
        if (!bookmark) return completion(bookmarkError ? bookmarkError : MXKError(MXKErrorCodeFileMissingResources));
        completion(MXKShallowAgendaDescriptorRef(
            std::make_shared<MXKShallowAgendaDescriptor>(identifier.value(), std::move(bookmark))));
        // The access token goes with this completion.
      });
}

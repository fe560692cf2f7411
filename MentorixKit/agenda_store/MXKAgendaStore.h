#pragma once
// The daemon's one agenda library, kept on the whiteboard for the life of
// the process (`MXK::WB()->service<MXKAgendaStore>()`). Main thread only.
//
// The store lists its sources only while somebody holds a descriptor-update
// token (subscribeToDescriptorUpdates()). Meanwhile `filePointers` holds
// the merged list (the sources' lists concatenated in source order, an
// agenda reported twice listed twice, agendas being deleted left out) and
// `descriptors` their descriptors in the same order; both are absent before
// every source has delivered a first list and again once the last token is
// gone. Library work that needs the list fails with error 51 without it.
//
// Source order, fixed at first use for the life of the store: the sample
// data alone when "useSampleData" is on; else the cloud folder, then the
// local folder, or the other way round with "MXKAgendasPreferLocal" on.
//
// The library changes report through completions that run exactly once on
// the main thread; create, fetch and the look-ups are synchronous. Names
// from outside (new names, the names of ingested packages) must be one path
// component, else the class-management framework's invalid-parameter error
// naming the argument. Nothing here logs.
//
// Deletion hides the agendas it deletes at once; a failed deletion shows
// again only what it hid itself: an agenda that another deletion under way
// is removing, or has removed, stays hidden until the sources stop
// reporting it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptor.h"
#include "MentorixKit/agenda_model/MXKShallowAgendaDescriptor.h"
#include "MentorixKit/agenda_store/MXKAgendaFilePointer.h"
#include "MentorixKit/agenda_store/MXKAgendaSource.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFResult.h"
#include "platform/publish/AnyCancellable.h"
#include "platform/publish/Published.h"

class MXKCloudAgendaSource;
class MXKLocalAgendaSource;

// In the user info of a failed move to the cloud: what did move, as a
// dictionary from the agenda's identifier before the move to its identifier
// afterwards (an agenda already in the cloud maps to itself).
inline constexpr const char* MXKMigratedAgendaIdentifiersErrorKey = "MigratedAgendaIdentifiersByOriginalIdentifiers";
// In error 154: the dictionary forms of the agendas the migration was for.
inline constexpr const char* MXKAgendaDescriptorsErrorKey = "AgendaDescriptors";

class MXKAgendaStore : public PFObject {
 public:
  // Whether there is anything to offer to move to the cloud.
  struct CloudMigrationStatus {
    enum class Kind { available, unknown, unavailable, resolved };
    Kind kind = Kind::unavailable;
    std::vector<MXKAgendaDescriptorRef> descriptors;  // `available` only, never empty then

    static CloudMigrationStatus available(std::vector<MXKAgendaDescriptorRef> descriptors) {
      return {Kind::available, std::move(descriptors)};
    }
    static CloudMigrationStatus unknown() { return {Kind::unknown, {}}; }
    static CloudMigrationStatus unavailable() { return {Kind::unavailable, {}}; }
    static CloudMigrationStatus resolved() { return {Kind::resolved, {}}; }
    // Same kind and, for `available`, pairwise equal descriptors.
    bool operator==(const CloudMigrationStatus& other) const;
  };

  using Descriptors = std::optional<std::vector<MXKAgendaDescriptorRef>>;
  using FilePointers = std::optional<MXKAgendaFilePointers>;
  using IdentifierMap = std::map<std::string, std::string>;
  template <class T>
  using Completion = std::function<void(PFResult<T>)>;
  using ErrorCompletion = std::function<void(PFErrorRef error)>;

  // What a fetch read: the agendas by identifier, and for each selected
  // package that could not be opened or parsed its error instead.
  struct FetchedAgendas {
    std::map<std::string, MXKAgendaRef> agendasByIdentifier;
    std::map<std::string, PFErrorRef> errorsByIdentifier;
  };

  MXKAgendaStore();
  ~MXKAgendaStore() override;

  const Descriptors& descriptors() const { return descriptors_.value(); }
  pub::AnyPublisher<Descriptors, pub::Never> descriptorsPublisher() const { return descriptors_.publisher(); }
  const CloudMigrationStatus& cloudMigrationStatus() const { return cloudMigrationStatus_.value(); }
  pub::AnyPublisher<CloudMigrationStatus, pub::Never> cloudMigrationStatusPublisher() const {
    return cloudMigrationStatus_.publisher();
  }
  const FilePointers& filePointers() const { return filePointers_.value(); }
  // The identifiers of the agendas being deleted.
  std::set<std::string> deletingAgendasIDs() const;

  // Keeps the library listed until the token is cancelled or released.
  pub::AnyCancellable subscribeToDescriptorUpdates();
  // How many tokens are held now.
  std::int64_t descriptorUpdateRequestCount() const { return descriptorUpdateRequests_; }
  // The merged, deletion-filtered list; a new pipeline over the same sources at each call.
  MXKAgendaSource::FilePointersPublisher filePointersPublisher();
  // Every entry of `filePointers` with one of the identifiers, in order; error 51 without a list.
  PFResult<MXKAgendaFilePointers> filePointersMatching(const std::vector<std::string>& identifiers) const;
  // The first entry with the identifier; error 51 without a list, 49 without a match.
  PFResult<MXKAgendaFilePointerRef> filePointerMatching(const std::string& identifier) const;

  // Library changes.
  PFResult<MXKShallowAgendaDescriptorRef> createAgendaFilename(const std::string& filename);
  void renameAgendaWithIdentifierToCompletion(const std::string& identifier, const std::string& name,
                                              Completion<std::string> completion);
  void deleteAgendasWithIdentifiersCompletion(const std::vector<std::string>& identifiers,
                                              ErrorCompletion completion);
  void duplicateAgendasWithIdentifiersCompletion(const std::vector<std::string>& identifiers,
                                                 Completion<IdentifierMap> completion);
  void ingestAgendaAtCompletion(const PFURL& url, Completion<MXKShallowAgendaDescriptorRef> completion);
  // Absent identifiers: every agenda of the library.
  PFResult<FetchedAgendas> fetchAgendasWithIdentifiers(const std::optional<std::vector<std::string>>& identifiers);
  void migrateAgendaToCloudWithIdentifiersCompletion(const std::vector<std::string>& identifiers,
                                                     Completion<IdentifierMap> completion);
  void resolveMassMigrationAvailabilityShouldMigrateCompletion(bool shouldMigrate,
                                                               Completion<IdentifierMap> completion);

  // Cloud items (MXKAgendaStoreCloudItems.cpp): hand the agenda's package to
  // the platform to bring its contents here, or to drop the local copy; they
  // return once the platform has taken or refused the request. Error 51
  // without a list, 49 without a match, else the platform's error.
  PFStatus startDownloadingAgendaWithIdentifier(const std::string& identifier);
  PFStatus evictAgendaWithIdentifier(const std::string& identifier);

 private:
  class DescriptorUpdateSubscription;
  class PackageDelegate;

  void incrementDescriptorUpdateRequests();
  void decrementDescriptorUpdateRequests();
  const std::vector<MXKAgendaSourceRef>& orderedSources();
  const std::shared_ptr<MXKLocalAgendaSource>& localSource();
  const std::shared_ptr<MXKCloudAgendaSource>& cloudSource();
  // The folder of the first source that has one, read twice; error 48 otherwise.
  PFResult<std::pair<MXKAgendaSourceRef, PFURL>> destinationSource();

  // A name from outside that is to become a file name: one path component
  // (not empty, no "/" or NUL, not "." or "..", no leading "." since hidden
  // files are never listed, at most 255 bytes), else the invalid-parameter
  // error naming `parameter`.
  static PFStatus checkFileNameComponent(const std::string& name, const char* parameter);

  // Marks the package for document versioning (flag 0x40) unless it is;
  // a new mark makes the local folder list again.
  PFStatus updateURLForDocumentVersioningIfNeeded(const PFURL& url);
  // Marks the package and answers its library identifier.
  PFResult<std::string> markAndIdentify(const PFURL& url);

  // Cloud migration status and its marker.
  bool isCloudMigrationMarkerPresent();
  void evaluateCloudMigrationStatusWithFilePointers(const FilePointers& filePointers);
  CloudMigrationStatus currentCloudMigrationStatus(const FilePointers& filePointers);
  void cloudStateDidChangeIsAvailable(bool isAvailable);

  pub::Published<Descriptors> descriptors_{std::nullopt};
  pub::Published<CloudMigrationStatus> cloudMigrationStatus_{CloudMigrationStatus::unavailable()};
  pub::Published<FilePointers> filePointers_{std::nullopt};
  // Why an identifier is hidden: the deletions under way that remove a
  // package with it, and whether one has removed it (or it was asked for
  // without a package) so that only the sources can show it again.
  struct DeletingAgenda {
    std::int64_t removals = 0;
    bool removed = false;
  };
  using DeletingAgendas = std::map<std::string, DeletingAgenda>;
  pub::Published<DeletingAgendas> deletingAgendasIDs_{{}};
  std::shared_ptr<MXKLocalAgendaSource> localSource_;
  std::shared_ptr<MXKCloudAgendaSource> cloudSource_;
  std::optional<std::vector<MXKAgendaSourceRef>> orderedSources_;
  std::int64_t descriptorUpdateRequests_ = 0;
  std::optional<pub::AnyCancellable> filePointersSubscription_;
  std::optional<bool> cachedIsCloudMigrationMarkerPresent_;
  // Last, so they are cancelled first: their handlers use the store.
  std::vector<pub::AnyCancellable> subscriptions_;
};

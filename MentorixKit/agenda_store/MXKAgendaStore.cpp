// The store's state: sources and their order, the merged list, observation
// counting and the look-ups.
#include "MentorixKit/agenda_store/MXKAgendaStore.h"

#include <limits>

#include "MentorixKit/agenda_store/MXKAgendaRequestValidation.h"
#include "MentorixKit/agenda_store/MXKCloudAgendaSource.h"
#include "MentorixKit/agenda_store/MXKFileSystemPrimitivesBookmarkAccess.h"
#include "MentorixKit/agenda_store/MXKLocalAgendaSource.h"
#include "MentorixKit/agenda_store/MXKSampleDataAgendaSource.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/observation/MXKCombineLatestMany.h"
#include "MentorixKit/core/observation/MXKPublisherAdditions.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCancelable.h"

// Decrements the store's observer count once, on cancel or release.
class MXKAgendaStore::DescriptorUpdateSubscription final : public PFCancelable {
 public:
  // The count was already raised by subscribeToDescriptorUpdates(). The strong reference keeps the
  // store alive for as long as the token is held.
  explicit DescriptorUpdateSubscription(std::shared_ptr<MXKAgendaStore> store) : store_(std::move(store)) {}
  ~DescriptorUpdateSubscription() override { cancel(); }
  void cancel() override {
    // Taking the reference out first makes a second cancel, such as the destructor's after an
    // explicit one, do nothing. The local reference keeps the store alive through the decrement.
    if (auto store = std::move(store_)) {
      store_.reset();
      store->decrementDescriptorUpdateRequests();
    }
  }

 private:
  std::shared_ptr<MXKAgendaStore> store_;
};

// Descriptors are compared position by position, so the same agendas in another order count as a
// different status.
bool MXKAgendaStore::CloudMigrationStatus::operator==(const CloudMigrationStatus& other) const {
  if (kind != other.kind) return false;
  if (kind != Kind::available) return true;
  if (descriptors.size() != other.descriptors.size()) return false;
  for (std::size_t i = 0; i < descriptors.size(); ++i)
    if (!PFObjectsEqual(descriptors[i], other.descriptors[i])) return false;
  return true;
}

MXKAgendaStore::MXKAgendaStore() {
  // Every list of file pointers re-evaluates the migration status first (with
  // the new list: the property still holds the old one), then becomes the
  // descriptors. Runs once now, with no list: the status becomes unknown.
  subscriptions_.push_back(
      mxk_passthrough(filePointers_.publisher(),
                      [this](const FilePointers& filePointers) { evaluateCloudMigrationStatusWithFilePointers(filePointers); })
          .map([](const FilePointers& filePointers) -> Descriptors {
            // An absent list stays absent and does not become an empty one, so observers can tell
            // a library that is not listed from one without agendas.
            if (!filePointers) return std::nullopt;
            std::vector<MXKAgendaDescriptorRef> descriptors;
            descriptors.reserve(filePointers->size());
            for (const auto& pointer : *filePointers) descriptors.push_back(pointer->descriptor());
            return descriptors;
          })
          .assignTo(descriptors_));
  // The first answer arrives on a later turn of the main queue.
  subscriptions_.push_back(mxk_isCloudAvailablePublisher(MXK::P()->fileSystem()).sink([this](bool isAvailable) {
    cloudStateDidChangeIsAvailable(isAvailable);
  }));
}

// The handlers in subscriptions_ capture a bare this, so they must be cancelled before the members
// they use are destroyed.
MXKAgendaStore::~MXKAgendaStore() {
  for (auto& subscription : subscriptions_) subscription.cancel();
  if (filePointersSubscription_) filePointersSubscription_->cancel();
}

// An identifier counts as long as its entry exists, even after its package was removed; the entry
// goes when filePointersPublisher() finds that no source reports it.
std::set<std::string> MXKAgendaStore::deletingAgendasIDs() const {
  std::set<std::string> identifiers;
  for (const auto& [identifier, count] : deletingAgendasIDs_.value()) identifiers.insert(identifier);
  return identifiers;
}

// Made at first need and then shared, so every caller works with the same instance.
const std::shared_ptr<MXKLocalAgendaSource>& MXKAgendaStore::localSource() {
  if (!localSource_) localSource_ = std::make_shared<MXKLocalAgendaSource>();
  return localSource_;
}

const std::shared_ptr<MXKCloudAgendaSource>& MXKAgendaStore::cloudSource() {
  if (!cloudSource_) cloudSource_ = std::make_shared<MXKCloudAgendaSource>();
  return cloudSource_;
}

// The first call also tries to create the cloud and local folders. Sample data replaces both
// sources and has no folder made for it.
const std::vector<MXKAgendaSourceRef>& MXKAgendaStore::orderedSources() {
  if (orderedSources_) return *orderedSources_;
  auto preferences = MXK::WB()->service<MXKPreferences>();
  std::vector<MXKAgendaSourceRef> sources;
  if (preferences->useSampleData()) {
    sources.push_back(std::make_shared<MXKSampleDataAgendaSource>());
  } else {
    if (preferences->preferLocalAgendas()) {
      sources = {localSource(), cloudSource()};
    } else {
      sources = {cloudSource(), localSource()};
    }
    // A folder that cannot be made now is made again before a document is written.
    for (const auto& source : sources) (void)source->bootstrapForWriting();
  }
  orderedSources_ = std::move(sources);
  return *orderedSources_;
}

PFResult<std::pair<MXKAgendaSourceRef, PFURL>> MXKAgendaStore::destinationSource() {
  for (const auto& source : orderedSources()) {
    if (!source->directoryURL()) continue;
    // Read again for the write: the cloud folder can vanish in between.
    auto directory = source->directoryURL();
    // A folder that vanishes between the two reads ends the search with the error; the next source
    // is not tried in its place.
    if (!directory) break;
    return std::make_pair(source, *directory);
  }
  return MXKError(MXKErrorCodeDirectoryURLRequired);
}

MXKAgendaSource::FilePointersPublisher MXKAgendaStore::filePointersPublisher() {
  std::vector<MXKAgendaSource::FilePointersPublisher> publishers;
  for (const auto& source : orderedSources()) publishers.push_back(source->filePointerPublisher());
  // Weak, because the store holds the subscription to this pipeline and a strong reference would
  // keep the two alive through each other.
  std::weak_ptr<MXKAgendaStore> weakStore = sharedAs<MXKAgendaStore>();
  auto merged = pub::AnyPublisher<std::vector<MXKAgendaFilePointers>, pub::Never>(
                    Publishers::MXKCombineLatestMany<MXKAgendaSource::FilePointersPublisher>(std::move(publishers)))
                    .map([](const std::vector<MXKAgendaFilePointers>& lists) {
                      // Lists are joined in source order without removing doubles: [a, b] from the
                      // first source and [a] from the second give [a, b, a].
                      MXKAgendaFilePointers merged;
                      for (const auto& list : lists) merged.insert(merged.end(), list.begin(), list.end());
                      return merged;
                    });
  // A new list of the sources reaches the pairing first; only then are the
  // identifiers no source reports any more taken out of the hidden set. The
  // other order paired the smaller set with the list before, and a deleted
  // agenda came back for a moment, its package gone. Taking them out pairs
  // the same list once more, which the duplicate filter drops.
  auto pruned = std::make_shared<std::optional<MXKAgendaFilePointers>>();
  // Runs for a new list and for a change of the hidden set alike. With [a, b] listed and a being
  // deleted it shows [b]; once the sources report [b], a leaves the hidden set and [b] is still
  // what is shown.
  return merged.combineLatest(deletingAgendasIDs_.publisher())
      .map([weakStore, pruned](const std::tuple<MXKAgendaFilePointers, DeletingAgendas>& pair) {
        const auto& [list, deleting] = pair;
        MXKAgendaFilePointers shown;
        for (const auto& pointer : list)
          if (!deleting.count(pointer->identifier())) shown.push_back(pointer);
        auto store = weakStore.lock();
        // Prunes once per list. The list is remembered before the set is changed, since that
        // change comes back through this same step and must not prune again. A newly hidden
        // identifier alone does not trigger pruning either. The first list differs from the empty
        // optional, so it prunes even when it holds no agendas.
        if (store && *pruned != list) {
          *pruned = list;
          std::set<std::string> reported;
          for (const auto& pointer : list) reported.insert(pointer->identifier());
          auto remaining = store->deletingAgendasIDs_.value();
          // Published only when something was taken out, which spares every observer of the set a
          // needless round.
          if (std::erase_if(remaining, [&](const auto& entry) { return !reported.count(entry.first); }) != 0)
            store->deletingAgendasIDs_.set(std::move(remaining));
        }
        return shown;
      })
      .removeDuplicates();
}

pub::AnyCancellable MXKAgendaStore::subscribeToDescriptorUpdates() {
  // Raised before the token exists, so each token's single decrement has its matching increment.
  incrementDescriptorUpdateRequests();
  return pub::AnyCancellable(
      PFCancelableRef(std::make_shared<DescriptorUpdateSubscription>(sharedAs<MXKAgendaStore>())));
}

void MXKAgendaStore::incrementDescriptorUpdateRequests() {
  PF_ASSERT(descriptorUpdateRequests_ < std::numeric_limits<std::int64_t>::max(), "Descriptor observer count overflow");
  // The first token starts the listing; going from 1 to 2 leaves the running pipeline alone.
  if (descriptorUpdateRequests_++ != 0) return;
  std::weak_ptr<MXKAgendaStore> weakStore = sharedAs<MXKAgendaStore>();
  if (filePointersSubscription_) filePointersSubscription_->cancel();
  // The sink is stored in the store itself, so it holds the store weakly.
  filePointersSubscription_ = filePointersPublisher().sink([weakStore](const MXKAgendaFilePointers& list) {
    if (auto store = weakStore.lock()) store->filePointers_.set(list);
  });
}

void MXKAgendaStore::decrementDescriptorUpdateRequests() {
  // Compares the count before the decrement: from 2 to 1 nothing else happens, and from 1 to 0 the
  // listing ends.
  if (descriptorUpdateRequests_-- != 1) return;
  if (filePointersSubscription_) filePointersSubscription_->cancel();
  filePointersSubscription_.reset();
  // Cleared after the cancel, so the ended pipeline cannot fill it again. This makes the
  // descriptors absent too, re-evaluates the migration status without a list, and makes the
  // look-ups fail until somebody observes again.
  filePointers_.set(std::nullopt);
}

// The result follows the library's order, not the caller's, and an identifier without a match is
// left out without an error. Asking for {b, a, x} over [a, b, a] gives [a, b, a], so a caller that
// needs every identifier found must check for it.
PFResult<MXKAgendaFilePointers> MXKAgendaStore::filePointersMatching(const std::vector<std::string>& identifiers) const {
  const auto& current = filePointers_.value();
  if (!current) return MXKError(MXKErrorCodeAgendaStoreNotObserving);
  const std::set<std::string> wanted(identifiers.begin(), identifiers.end());
  MXKAgendaFilePointers matching;
  for (const auto& pointer : *current)
    if (wanted.count(pointer->identifier())) matching.push_back(pointer);
  return matching;
}

// When two sources report the same identifier, the one earlier in the source order wins: the
// cloud's entry unless local agendas are preferred.
PFResult<MXKAgendaFilePointerRef> MXKAgendaStore::filePointerMatching(const std::string& identifier) const {
  const auto& current = filePointers_.value();
  if (!current) return MXKError(MXKErrorCodeAgendaStoreNotObserving);
  for (const auto& pointer : *current)
    if (pointer->identifier() == identifier) return pointer;
  return MXKError(MXKErrorCodeFileNotFound);
}

// The rule itself lives in mxk_isSafeAgendaFileNameComponent(); this turns a refusal into an error
// that names the caller's argument.
PFStatus MXKAgendaStore::checkFileNameComponent(const std::string& name, const char* parameter) {
  if (!mxk_isSafeAgendaFileNameComponent(name)) return MXKInvalidParameter(parameter);
  return PFSuccess();
}

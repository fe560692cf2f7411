// The bodies of the agenda handlers that change the library: duplicate,
// delete, move to the cloud, the mass move, import and eviction (one header
// each).
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"
#include "MentorixKit/agenda_store/MXKDeleteAgendasOperation.h"
#include "MentorixKit/agenda_store/MXKDuplicateAgendasOperation.h"
#include "MentorixKit/agenda_store/MXKEvictAgendaOperation.h"
#include "MentorixKit/agenda_store/MXKIngestAgendaOperation.h"
#include "MentorixKit/agenda_store/MXKMigrateAgendasToCloudOperation.h"
#include "MentorixKit/agenda_store/MXKResolveMassAgendaCloudMigrationOperation.h"

namespace {
using MXKAgendaIdentifierMapResult = PFResult<MXKAgendaStore::IdentifierMap>;
}  // namespace

// Hands the identifiers to the store and ends later, from the completion: with the store's error,
// or with a result that maps original identifiers to those of the copies. When acceptedRequest
// gives null, the body stops before it touches the store.
void MXKDuplicateAgendasOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto duplicate = acceptedRequest<MXKDuplicateAgendasRequest>(request);
  if (!duplicate) return;
  // The request is captured as a shared pointer, which keeps it alive until this block runs. Its
  // identifiers are dereferenced without a test here; the field check for this request class
  // refuses a request that has none.
  whenStoreHasListed([this, duplicate] {
    agendaStore()->duplicateAgendasWithIdentifiersCompletion(
        *duplicate->agendaIdentifiers(),
        whileExecuting<MXKDuplicateAgendasOperation, MXKAgendaIdentifierMapResult>(
            sharedAs<MXKDuplicateAgendasOperation>(),
            [](MXKDuplicateAgendasOperation& operation, const MXKAgendaIdentifierMapResult& copies) {
              // The error has to be handed on before value() is read, since a failed result has no
              // map to give.
              if (!copies.ok()) return operation.endIfExecutingWithError(copies.error());
              auto result = std::make_shared<MXKDuplicateAgendasResultObject>();
              result->setDuplicatedAgendaIdentifiersByOriginalIdentifiers(copies.value());
              operation.endIfExecutingWithResultObject(result);
            }));
  });
}

// Takes the same path as duplication, but the store's completion brings just an error reference,
// so no result type has to be unpacked.
void MXKDeleteAgendasOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto remove = acceptedRequest<MXKDeleteAgendasRequest>(request);
  if (!remove) return;
  whenStoreHasListed([this, remove] {
    agendaStore()->deleteAgendasWithIdentifiersCompletion(
        *remove->agendaIdentifiers(),
        whileExecuting<MXKDeleteAgendasOperation, PFErrorRef>(
            sharedAs<MXKDeleteAgendasOperation>(), [](MXKDeleteAgendasOperation& operation, PFErrorRef error) {
              // A null error means success here, unlike the map results, which are asked through
              // ok().
              if (error) return operation.endIfExecutingWithError(error);
              // Success is reported with a null result object, as a deletion has no data to send
              // back.
              operation.endIfExecutingWithResultObject(nullptr);
            }));
  });
}

// Ends with a map from original identifiers to those after the move, so that a caller still
// holding an old identifier can find the agenda again.
void MXKMigrateAgendasToCloudOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto migrate = acceptedRequest<MXKMigrateAgendasToCloudRequest>(request);
  if (!migrate) return;
  whenStoreHasListed([this, migrate] {
    agendaStore()->migrateAgendaToCloudWithIdentifiersCompletion(
        *migrate->agendaIdentifiers(),
        whileExecuting<MXKMigrateAgendasToCloudOperation, MXKAgendaIdentifierMapResult>(
            sharedAs<MXKMigrateAgendasToCloudOperation>(),
            [](MXKMigrateAgendasToCloudOperation& operation, const MXKAgendaIdentifierMapResult& moved) {
              if (!moved.ok()) return operation.endIfExecutingWithError(moved.error());
              auto result = std::make_shared<MXKMigrateAgendasToCloudResultObject>();
              result->setMigratedAgendaIdentifiersByOriginalIdentifiers(moved.value());
              operation.endIfExecutingWithResultObject(result);
            }));
  });
}

// Works without a list of identifiers: the request supplies only shouldMigrate, and the store is
// called for false as well as for true. Either choice ends through the same completion.
void MXKResolveMassAgendaCloudMigrationOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto resolve = acceptedRequest<MXKResolveMassAgendaCloudMigrationRequest>(request);
  if (!resolve) return;
  whenStoreHasListed([this, resolve] {
    agendaStore()->resolveMassMigrationAvailabilityShouldMigrateCompletion(
        resolve->shouldMigrate(),
        whileExecuting<MXKResolveMassAgendaCloudMigrationOperation, MXKAgendaIdentifierMapResult>(
            sharedAs<MXKResolveMassAgendaCloudMigrationOperation>(),
            [](MXKResolveMassAgendaCloudMigrationOperation& operation, const MXKAgendaIdentifierMapResult& moved) {
              if (!moved.ok()) return operation.endIfExecutingWithError(moved.error());
              auto result = std::make_shared<MXKResolveMassAgendaCloudMigrationResultObject>();
              result->setMigratedAgendaIdentifiersByOriginalIdentifiers(moved.value());
              operation.endIfExecutingWithResultObject(result);
            }));
  });
}

// Does not go through whenStoreHasListed as the other bodies here do: it starts from a bookmark,
// not from agendas the store already lists.
void MXKIngestAgendaOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto ingest = acceptedRequest<MXKIngestAgendaRequest>(request);
  if (!ingest) return;
  PFErrorRef error;
  // The bookmark must resolve to a URL before the store can be called. If it does not, the
  // operation ends at once with the error the bookmark gave.
  auto url = ingest->bookmark()->URLWithError(&error);
  if (!url) return endIfExecutingWithError(error);
  agendaStore()->ingestAgendaAtCompletion(
      *url, whileExecuting<MXKIngestAgendaOperation, PFResult<MXKShallowAgendaDescriptorRef>>(
                sharedAs<MXKIngestAgendaOperation>(),
                [](MXKIngestAgendaOperation& operation, PFResult<MXKShallowAgendaDescriptorRef> imported) {
                  if (!imported.ok()) return operation.endIfExecutingWithError(imported.error());
                  auto result = std::make_shared<MXKIngestAgendaResultObject>();
                  result->setShallowAgendaDescriptor(imported.value());
                  operation.endIfExecutingWithResultObject(result);
                }));
}

// The store's eviction call returns its result directly instead of taking a completion, so the
// operation ends inside the same block, with the error or with a null result object.
void MXKEvictAgendaOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto evict = acceptedRequest<MXKEvictAgendaRequest>(request);
  if (!evict) return;
  whenStoreHasListed([this, evict] {
    auto evicted = agendaStore()->evictAgendaWithIdentifier(*evict->agendaIdentifier());
    if (!evicted.ok()) return endIfExecutingWithError(evicted.error());
    endIfExecutingWithResultObject(nullptr);
  });
}

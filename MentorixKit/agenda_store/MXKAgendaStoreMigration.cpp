// Moving agendas into the cloud folder, one by one or the whole library
// after the teacher has answered the offer.
#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/agenda_store/MXKCloudAgendaSource.h"
#include "MentorixKit/agenda_store/MXKCoordinatedFileCreation.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileActionPair.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// Keeps the identifier from before the move beside its URLs, because it is the key in the result
// map while the value is read only after the move.
struct MigrationPlannedMove {
  std::string identifier;
  MXKFileActionPairRef pair;
};

// Turns the map into a dictionary value, the form that can be stored in an error's user info.
PFValue migrationMapValue(const MXKAgendaStore::IdentifierMap& map) {
  PFValue::Dictionary dictionary;
  for (const auto& [from, to] : map) dictionary.emplace(from, PFValue(to));
  return PFValue(std::move(dictionary));
}

// The error with what did move added to its user info.
PFErrorRef migrationErrorWithMap(const PFErrorRef& error, const MXKAgendaStore::IdentifierMap& migrated) {
  // Works on a copy of the user info and keeps domain and code, so callers that test for those
  // still recognise the error.
  auto userInfo = error->userInfo();
  userInfo.insert_or_assign(MXKMigratedAgendaIdentifiersErrorKey, migrationMapValue(migrated));
  return PFError::errorWithDomain(error->domain(), error->code(), std::move(userInfo));
}

// The destinations a failed coordinated move reports as reached, by source URL.
std::map<std::string, PFURL> migrationCompletedDestinations(const PFErrorRef& error) {
  std::map<std::string, PFURL> destinations;
  // An error without the completed pairs gives an empty map, which the caller reads as nothing
  // moved.
  const auto* completed = error->userInfoValue(MXKCompletedFileActionPairsErrorKey).arrayValue();
  if (!completed) return destinations;
  for (const auto& entry : *completed) {
    const auto* source = entry[MXKFileActionPairSourceURLKey].urlValue();
    const auto* destination = entry[MXKFileActionPairDestinationURLKey].urlValue();
    if (source && destination) destinations.emplace(source->absoluteString(), *destination);
  }
  return destinations;
}

}  // namespace

// Completes with a map from old to new identifiers. When only some packages make it, the
// completion gets an error whose user info carries the same map for those that did.
void MXKAgendaStore::migrateAgendaToCloudWithIdentifiersCompletion(const std::vector<std::string>& identifiers,
                                                                   Completion<IdentifierMap> completion) {
  // Checked before the lookup, so a missing cloud folder is reported ahead of unmatched
  // identifiers.
  if (!cloudSource()->directoryURL()) return completion(MXKError(MXKErrorCodeNimbraAccountRequired));
  auto selected = filePointersMatching(identifiers);
  if (!selected.ok()) return completion(selected.error());
  // Read once more: this is the folder the packages go to.
  auto cloudFolder = cloudSource()->directoryURL();
  if (!cloudFolder) return completion(MXKError(MXKErrorCodeNimbraAccountRequired));

  // Shared because it is filled in two stages: here with agendas already in the cloud, which map
  // to themselves, and in the completion with those that moved.
  auto migrated = std::make_shared<IdentifierMap>();
  std::vector<MigrationPlannedMove> planned;
  for (const auto& pointer : selected.value()) {
    if (pointer->descriptor()->locationKind() == MXKAgendaLocationKindNimbra) {
      (*migrated)[pointer->identifier()] = pointer->identifier();
      continue;
    }
    const PFURL destination =
        cloudFolder->URLByAppendingPathComponent(pointer->url().lastPathComponent(), pointer->url().hasDirectoryPath());
    planned.push_back({pointer->identifier(), std::make_shared<MXKFileActionPair>(pointer->url(), destination)});
  }
  // When every selected agenda is already in the cloud, or none is selected, the call ends here
  // without a move.
  if (planned.empty()) return completion(*migrated);
  (void)cloudSource()->bootstrapForWriting();

  std::vector<MXKFileActionPairRef> pairs;
  for (const auto& move : planned) pairs.push_back(move.pair);
  auto self = sharedAs<MXKAgendaStore>();
  // The count strategy may change a name that is taken, so the final destinations are taken from
  // the result and matched to the plan by source URL.
  mxk_coordinateMoveWithCollisionStrategy(
      MXK::P()->fileSystem(), pairs, MXKFileNameGeneration::CollisionStrategy::count,
      [self, planned, migrated, completion = std::move(completion)](PFResult<std::vector<MXKFileActionPairRef>> moved) {
        std::map<std::string, PFURL> destinations;
        if (moved.ok()) {
          for (const auto& pair : moved.value()) destinations.emplace(pair->sourceURL().absoluteString(), pair->destinationURL());
        } else {
          destinations = migrationCompletedDestinations(moved.error());
        }
        PFValue::Dictionary errors;
        for (const auto& move : planned) {
          auto destination = destinations.find(move.pair->sourceURL().absoluteString());
          // This package did not move. It is left out of the map and of the errors.
          if (destination == destinations.end()) continue;
          auto identifier = self->markAndIdentify(destination->second);
          if (!identifier.ok()) {
            // A package that moved but cannot be identified is recorded under its source URL, and
            // the loop goes on with the rest.
            errors.insert_or_assign(move.pair->sourceURL().absoluteString(), PFErrorValue(identifier.error()));
            continue;
          }
          (*migrated)[move.identifier] = identifier.value();
        }
        // Packages that moved stay moved; the error says which did.
        if (!moved.ok()) return completion(migrationErrorWithMap(moved.error(), *migrated));
        if (!errors.empty()) return completion(migrationErrorWithMap(MXKLSKErrorAndUserInfo(LSKErrorPartialFailure, errors), *migrated));
        completion(*migrated);
      });
}

// Records the answer for the current cloud account and, if wanted, migrates each agenda that can
// move. Without a marker location or an account token it completes with an empty map and records
// nothing.
void MXKAgendaStore::resolveMassMigrationAvailabilityShouldMigrateCompletion(bool shouldMigrate,
                                                                             Completion<IdentifierMap> completion) {
  auto fileSystem = MXK::P()->fileSystem();
  auto marker = fileSystem->agendaCloudMigrationMarkerURL();
  if (!marker) return completion(IdentifierMap{});
  auto token = fileSystem->cloudToken();
  if (!token) return completion(IdentifierMap{});
  const auto& current = filePointers_.value();
  if (!current) return completion(MXKError(MXKErrorCodeAgendaStoreNotObserving));
  // Gathered before the marker is written and the migration starts. The dictionary forms go into
  // the error below, so a failure can still describe the agendas as they were.
  std::vector<std::string> candidateIdentifiers;
  PFValue::Array candidateForms;
  for (const auto& pointer : *current) {
    if (!pointer->descriptor()->canMigrateToCloud()) continue;
    candidateIdentifiers.push_back(pointer->identifier());
    candidateForms.emplace_back(pointer->descriptor()->dictionaryValue());
  }
  // The daemon's folder may not exist yet on a first run.
  (void)fileSystem->makeDirectoryAtURL(marker->URLByDeletingLastPathComponent(), nullptr);
  // The marker holds the account token, which isCloudMigrationMarkerPresent compares with the
  // current one. If it cannot be written, the call ends before the status changes or any package
  // moves.
  auto touched = mxk_touchItemAtURLWithData(fileSystem, *marker, *token);
  if (!touched.ok()) return completion(touched.error());
  // This must come before the evaluation. An earlier check may have cached false, which would be
  // returned without reading the new marker, and the offer would still be shown as available.
  cachedIsCloudMigrationMarkerPresent_ = true;
  // Answered for this account, whatever becomes of the migration: nothing
  // more to offer, also when no package moves.
  evaluateCloudMigrationStatusWithFilePointers(std::nullopt);
  if (!shouldMigrate) return completion(IdentifierMap{});
  migrateAgendaToCloudWithIdentifiersCompletion(
      candidateIdentifiers, [candidateForms, completion = std::move(completion)](PFResult<IdentifierMap> result) {
        if (result.ok()) return completion(std::move(result).value());
        // The migration's error is wrapped, not replaced: it stays reachable as the underlying
        // error, including the map of agendas that did move.
        completion(MXKErrorWithCodeAndUserInfo(
            MXKErrorCodeNimbraAgendaMigrationFailed,
            PFValue::Dictionary{{PFUnderlyingErrorKey, PFErrorValue(result.error())},
                                {MXKAgendaDescriptorsErrorKey, PFValue(candidateForms)}}));
      });
}

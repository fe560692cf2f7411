/*
 * Covers the move of local agendas into the cloud folder, both for chosen identifiers and as one
 * answer to the offer to move them all. The store's status goes from unknown to available once it
 * observes its folders and finds local candidates, to resolved after an answer, and to unavailable
 * on signing out. The answer is remembered in a marker file that holds the account's token, so the
 * tests check that file together with the status. Failures are made by naming files in
 * refusedMoves, which the file system of the fixture then declines to move.
 */
#include <gtest/gtest.h>

#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/agenda_store/tests/MXKAgendaLibraryTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/lessonarykit/LSKError.h"

using MXKAgendaStoreMigrationTest = MXKAgendaLibraryTest;
using Kind = MXKAgendaStore::CloudMigrationStatus::Kind;

namespace {
// Runs the main loop until the completion is called. A call that isn't answered in time becomes an
// error with the unknown code, so the tests read one kind of result either way.
PFResult<MXKAgendaStore::IdentifierMap> migrateAndWait(const std::shared_ptr<MXKAgendaStore>& store,
                                                       const std::vector<std::string>& identifiers) {
  std::optional<PFResult<MXKAgendaStore::IdentifierMap>> result;
  store->migrateAgendaToCloudWithIdentifiersCompletion(identifiers, [&](auto r) { result = r; });
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return result.has_value(); }));
  return result ? *result : PFResult<MXKAgendaStore::IdentifierMap>(MXKError(MXKErrorCodeUnknown));
}
// Passing false declines the offer and true accepts it; both answers come back as an identifier
// map.
PFResult<MXKAgendaStore::IdentifierMap> resolveAndWait(const std::shared_ptr<MXKAgendaStore>& store, bool migrate) {
  std::optional<PFResult<MXKAgendaStore::IdentifierMap>> result;
  store->resolveMassMigrationAvailabilityShouldMigrateCompletion(migrate, [&](auto r) { result = r; });
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return result.has_value(); }));
  return result ? *result : PFResult<MXKAgendaStore::IdentifierMap>(MXKError(MXKErrorCodeUnknown));
}
}  // namespace

TEST_F(MXKAgendaStoreMigrationTest, MovesLocalAgendasUnderAFreeNameAndMapsTheirIdentifiers) {
  signIn();
  makePackage(localFolder(), "Lesson");
  makePackage(localFolder(), "Quiz");
  makePackage(localFolder(), "Review");
  makePackage(cloudFolder(), "Lesson");
  auto store = observedStore();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return names(store->descriptors()).size() == 4; }));
  std::vector<std::string> local, cloud;
  // Identifiers are sorted by where the agenda lies, because the two agendas named "Lesson" can't
  // be told apart by name.
  for (const auto& descriptor : *store->descriptors())
    (descriptor->locationKind() == MXKAgendaLocationKindNimbra ? cloud : local).push_back(descriptor->identifier());
  ASSERT_EQ(local.size(), 3u);
  ASSERT_EQ(cloud.size(), 1u);

  // Five identifiers are asked for: three local, one already in the cloud and one that no agenda
  // has. Four come back, since the cloud one maps to itself and the unknown one is dropped without
  // failing the call.
  auto requested = local;
  requested.push_back(cloud[0]);
  requested.push_back("AgendaDocument-2");
  auto migrated = migrateAndWait(store, requested);
  ASSERT_TRUE(migrated.ok()) << PFVerboseDescription(migrated.error());
  ASSERT_EQ(migrated.value().size(), 4u) << "unknown identifiers are left out";
  EXPECT_EQ(migrated.value().at(cloud[0]), cloud[0]) << "already in the cloud";
  // The local "Lesson" must not be mapped to the "Lesson" that was in the cloud before; it gets
  // the identifier of its own new place.
  for (const auto& identifier : local) EXPECT_NE(migrated.value().at(identifier), cloud[0]);
  EXPECT_TRUE(folderNames(localFolder()).empty());
  // "Lesson" is taken in the cloud folder, so the moved one becomes "Lesson 2". Taking in a file
  // from outside names its duplicates differently, with "copy".
  EXPECT_EQ(folderNames(cloudFolder()), (std::vector<std::string>{"Lesson 2.lessonagenda", "Lesson.lessonagenda",
                                                                   "Quiz.lessonagenda", "Review.lessonagenda"}));
  EXPECT_TRUE(waitForNames(store, {"Lesson", "Lesson 2", "Quiz", "Review"}));
  for (const auto& descriptor : *store->descriptors()) EXPECT_EQ(descriptor->locationKind(), MXKAgendaLocationKindNimbra);
}

TEST_F(MXKAgendaStoreMigrationTest, APartialFailureKeepsWhatMovedInTheError) {
  signIn();
  makePackage(localFolder(), "Quiz");
  makePackage(localFolder(), "Review");
  auto store = observedStore();
  ASSERT_TRUE(waitForNames(store, {"Quiz", "Review"}));
  const std::string quiz = identifierNamed(store, "Quiz");
  const std::string review = identifierNamed(store, "Review");
  fs->refusedMoves = {"Review.lessonagenda"};
  auto migrated = migrateAndWait(store, {quiz, review});
  ASSERT_FALSE(migrated.ok());
  // A partial failure is an error as a whole, so the error must carry the identifiers that did
  // move. Without them a caller would go on using the old identifier of "Quiz", which is no longer
  // in the local folder.
  const auto* moved = migrated.error()->userInfoValue(MXKMigratedAgendaIdentifiersErrorKey).dictionaryValue();
  ASSERT_TRUE(moved) << PFVerboseDescription(migrated.error());
  ASSERT_EQ(moved->size(), 1u);
  EXPECT_TRUE(moved->count(quiz));
  EXPECT_EQ(folderNames(cloudFolder()), (std::vector<std::string>{"Quiz.lessonagenda"}));

  signOut();
  // The account change takes effect through the main loop, so the next call waits until the file
  // system reports the cloud as gone.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !fs->isCloudAvailable(); }));
  // "Review" is still a local agenda, because its move was refused above, so the missing account
  // is what makes this call fail.
  auto noAccount = migrateAndWait(store, {review});
  ASSERT_FALSE(noAccount.ok());
  EXPECT_EQ(noAccount.error()->code(), MXKErrorCodeNimbraAccountRequired);
}

TEST_F(MXKAgendaStoreMigrationTest, StatusFollowsAccountMarkerAndCandidates) {
  signIn("account-1");
  makePackage(localFolder(), "Lesson");
  makePackage(localFolder(), "Quiz");
  makePackage(cloudFolder(), "Cloudy");
  // The store is made directly, not through observedStore, to see it before it observes anything:
  // the status is unknown and an answer to the offer is refused.
  auto store = std::make_shared<MXKAgendaStore>();
  EXPECT_EQ(store->cloudMigrationStatus().kind, Kind::unknown);
  auto unobserved = resolveAndWait(store, false);
  ASSERT_FALSE(unobserved.ok());
  EXPECT_EQ(unobserved.error()->code(), MXKErrorCodeAgendaStoreNotObserving);
  const std::string marker = testHome.path() + "/Library/mentorixd/.agendaCloudMigration";
  EXPECT_FALSE(std::filesystem::exists(marker)) << "no marker without a list";

  std::vector<MXKAgendaStore::CloudMigrationStatus> published;
  auto watch = store->cloudMigrationStatusPublisher().sink([&](const auto& status) { published.push_back(status); });
  // This subscription starts the observation; from here on the store has a list and can work out
  // its candidates.
  tokens.push_back(store->subscribeToDescriptorUpdates());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return store->cloudMigrationStatus().kind == Kind::available; }));
  // The status can become available before every package has been listed, so the candidates are
  // read after all three names are there.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return names(store->descriptors()).size() == 3; }));
  const auto& offered = store->cloudMigrationStatus().descriptors;
  // Three agendas are listed but two are offered, since "Cloudy" already lies in the cloud.
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0]->displayName(), "Lesson");
  EXPECT_EQ(offered[1]->displayName(), "Quiz");
  for (std::size_t i = 1; i < published.size(); ++i) EXPECT_FALSE(published[i] == published[i - 1]) << "published on change only";

  auto declined = resolveAndWait(store, false);
  ASSERT_TRUE(declined.ok());
  // Declining succeeds with an empty map: nothing moved, and the status is resolved all the same.
  EXPECT_TRUE(declined.value().empty());
  EXPECT_EQ(store->cloudMigrationStatus().kind, Kind::resolved);
  ASSERT_TRUE(std::filesystem::exists(marker));
  auto token = fs->cloudToken();
  ASSERT_TRUE(token);
  auto content = PFFileManager::defaultManager().contentsAtPath(marker, 1 << 16);
  ASSERT_TRUE(content);
  EXPECT_EQ(*content, *token) << "the marker holds the account's token";
  // Answering a second time is allowed and leaves the marker as it was.
  auto again = resolveAndWait(store, false);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(PFFileManager::defaultManager().contentsAtPath(marker, 1 << 16), content) << "an existing marker keeps its content";

  signOut();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return store->cloudMigrationStatus().kind == Kind::unavailable; }));
  EXPECT_FALSE(std::filesystem::exists(marker)) << "signing out deletes the marker";

  signIn("account-2");
  // The answer belonged to the first account. With its marker gone, the second account is offered
  // the move again for the same two local agendas.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return store->cloudMigrationStatus().kind == Kind::available; }));
}

TEST_F(MXKAgendaStoreMigrationTest, AcceptingMovesEveryCandidateAndAFailureIs154) {
  signIn();
  makePackage(localFolder(), "Lesson");
  makePackage(localFolder(), "Quiz");
  auto store = observedStore();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return store->cloudMigrationStatus().kind == Kind::available; }));
  // Both moves are refused, so the call fails as a whole. The error then lists the two agendas
  // left behind and holds the file system's failure as the underlying error.
  fs->refusedMoves = {"Lesson.lessonagenda", "Quiz.lessonagenda"};
  auto failed = resolveAndWait(store, true);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error()->domain(), MXKErrorDomain);
  EXPECT_EQ(failed.error()->code(), MXKErrorCodeNimbraAgendaMigrationFailed);
  const auto* forms = failed.error()->userInfoValue(MXKAgendaDescriptorsErrorKey).arrayValue();
  ASSERT_TRUE(forms);
  EXPECT_EQ(forms->size(), 2u);
  EXPECT_TRUE(failed.error()->userInfoValue(PFUnderlyingErrorKey).objectAs<PFError>());
  EXPECT_TRUE(std::filesystem::exists(testHome.path() + "/Library/mentorixd/.agendaCloudMigration")) << "the marker stays";
  // The offer counts as answered once the user has accepted, even though nothing moved, so a
  // failure doesn't bring the offer back by itself.
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return store->cloudMigrationStatus().kind == Kind::resolved; }));

  fs->refusedMoves.clear();
  // A resolved status doesn't block another answer. Accepting again picks up the agendas still in
  // the local folder and moves both.
  auto accepted = resolveAndWait(store, true);
  ASSERT_TRUE(accepted.ok()) << PFVerboseDescription(accepted.error());
  EXPECT_EQ(accepted.value().size(), 2u);
  EXPECT_EQ(folderNames(cloudFolder()), (std::vector<std::string>{"Lesson.lessonagenda", "Quiz.lessonagenda"}));
}

TEST_F(MXKAgendaStoreMigrationTest, AnotherAccountsMarkerIsDroppedOnTheFirstCheck) {
  signIn("account-2");
  makePackage(localFolder(), "Lesson");
  const std::string marker = testHome.path() + "/Library/mentorixd/.agendaCloudMigration";
  std::filesystem::create_directories(testHome.path() + "/Library/mentorixd");
  // The marker is written before the store exists and doesn't hold the current account's token. On
  // its first check the store must compare the content and not just find the file; otherwise it
  // would take the offer as already answered.
  std::ofstream(marker) << "another account's token";
  auto store = observedStore();
  // Once the status is available the marker has been dealt with, so the file can be checked
  // without waiting again.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return store->cloudMigrationStatus().kind == Kind::available; }));
  EXPECT_FALSE(std::filesystem::exists(marker));
  ASSERT_EQ(store->cloudMigrationStatus().descriptors.size(), 1u);
  EXPECT_EQ(store->cloudMigrationStatus().descriptors[0]->displayName(), "Lesson");
}

/*
 * Drives an agenda store over real folders and checks both what it lists and what its changes
 * leave on disk. Packages come from the fixture's helpers or from the store itself, and a held
 * subscription keeps the store listing. Listings arrive through the main loop, so a test runs the
 * loop until the expected names appear before it relies on them. Identifiers read from those
 * listings, not paths, are what rename, duplicate and delete take. A change that reaches the files
 * answers later through its completion, while one refused up front answers inside the call.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <set>

#include "MentorixKit/agenda_store/MXKAgendaRequestValidation.h"
#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/agenda_store/tests/MXKAgendaLibraryTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/lessonarykit/LSKError.h"

using MXKAgendaStoreListingTest = MXKAgendaLibraryTest;

namespace {
// The extended attribute that holds a package's identity, read and written raw here so that a test
// can imitate a copy made with attributes. On Linux the "user." prefix is the namespace that a
// file's owner may write without privileges.
constexpr const char* kAgendaTestIdentityAttribute = "user.com.vorel.lessonary.document-identity";
}  // namespace

// The local folder holds five entries and just two of them count: "A" and ".hidden". With "C" from
// the cloud folder that makes the three names waited for below.
TEST_F(MXKAgendaStoreListingTest, ListsCloudThenLocalPackagesOnly) {
  signIn();
  makePackage(localFolder(), "A");
  makePackage(localFolder(), ".hidden");
  // A folder whose extension differs only in case; its absence from the list shows that the
  // extension is matched with case.
  std::filesystem::create_directories(localFolder() + "/B.LESSONAGENDA");
  std::ofstream(localFolder() + "/notes.txt") << "notes";
  // The link leads to a real package, so following it would show the same agenda a second time
  // under the name "Link".
  std::filesystem::create_directory_symlink(localFolder() + "/A.lessonagenda", localFolder() + "/Link.lessonagenda");
  makePackage(cloudFolder(), "C");

  auto store = observedStore();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return names(store->descriptors()).size() == 3; }));
  // The cloud source comes first although its package was made last. Within the local folder
  // ".hidden" precedes "A", which agrees with byte order, and the leading dot does not keep a
  // package out.
  EXPECT_EQ(names(store->descriptors()), (std::vector<std::string>{"C", ".hidden", "A"}));
  const auto& descriptors = *store->descriptors();
  EXPECT_EQ(descriptors[0]->locationKind(), MXKAgendaLocationKindNimbra);
  EXPECT_FALSE(descriptors[0]->canMigrateToCloud());
  // Index 2 is "A", the local package. It can still move to the cloud, whereas "C" at index 0 is
  // there already and must not offer it.
  EXPECT_EQ(descriptors[2]->locationKind(), MXKAgendaLocationKindLocal);
  EXPECT_TRUE(descriptors[2]->canMigrateToCloud());
  EXPECT_EQ(descriptors[2]->downloadStatus(), MXKAgendaDownloadStatusDownloaded);
  ASSERT_TRUE(store->filePointers());
  EXPECT_EQ(store->filePointers()->size(), 3u);
}

// An identity mark counts only on the inode it was written for. Were a copied mark believed, two
// packages would answer to one identifier, and a change meant for one could reach the other.
TEST_F(MXKAgendaStoreListingTest, PackagesNotMarkedOnTheirOwnInodeGetAnIdentityOfTheirOwn) {
  // A package as the store wrote it, a copy of it with its attributes (as
  // "cp -a" or a backup makes it), a package that never had the mark, and
  // a whole folder copied in with its packages.
  makePackage(localFolder(), "A");
  // Copies the tree and then carries the mark over by hand, so the result does not depend on
  // whether the library's copy keeps attributes. The ASSERTs leave only this lambda, not the test
  // that called it.
  auto copyWithAttributes = [](const std::string& from, const std::string& to) {
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
    char value[128];
    // A positive length also proves that the source was marked at all. A value longer than the 128
    // bytes of the buffer would make getxattr return -1 and fail the next check.
    const ssize_t n = ::getxattr(from.c_str(), kAgendaTestIdentityAttribute, value, sizeof value);
    ASSERT_GT(n, 0);
    ASSERT_EQ(::setxattr(to.c_str(), kAgendaTestIdentityAttribute, value, static_cast<std::size_t>(n), 0), 0);
  };
  copyWithAttributes(localFolder() + "/A.lessonagenda", localFolder() + "/A copy.lessonagenda");
  makePackage(localFolder(), "Unmarked", false);
  // Lies outside the listed folders, so "B" is marked there without showing up; the first wait
  // therefore expects three packages and not four.
  const std::string elsewhere = testHome.path() + "/Elsewhere";
  makePackage(elsewhere, "B");
  auto store = observedStore();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return names(store->descriptors()).size() == 3; }, 20));
  // This copy arrives while the store is already observing, so its foreign mark has to be noticed
  // on a folder change as well as on the first listing.
  copyWithAttributes(elsewhere + "/B.lessonagenda", localFolder() + "/B.lessonagenda");
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return names(store->descriptors()).size() == 4; }, 20));

  std::set<std::string> identifiers;
  // A set drops repeats, so four entries mean that all four identifiers differ.
  for (const char* name : {"A", "A copy", "Unmarked", "B"}) identifiers.insert(identifierNamed(store, name));
  EXPECT_EQ(identifiers.size(), 4u) << "no two packages share an identity";
  // The identity stays with the package from then on.
  const std::string copy = identifierNamed(store, "A copy");
  // A second store over the same folders has to answer the same identifier, which rules out one
  // made up afresh by each store.
  auto again = observedStore();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return names(again->descriptors()).size() == 4; }, 20));
  EXPECT_EQ(identifierNamed(again, "A copy"), copy);
}

// The same layout as the first listing test with the preference turned round: local "A" now comes
// before cloud "C".
TEST_F(MXKAgendaStoreListingTest, PreferLocalPutsLocalAgendasFirst) {
  signIn();
  preferLocal();
  makePackage(localFolder(), "A");
  makePackage(cloudFolder(), "C");
  auto store = observedStore();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return names(store->descriptors()).size() == 2; }));
  EXPECT_EQ(names(store->descriptors()), (std::vector<std::string>{"A", "C"}));
}

// Tokens decide whether the library is listed. Without one the list is absent, which is not the
// same as an empty list, and requests that need it fail.
TEST_F(MXKAgendaStoreListingTest, ListsOnlyWhileSomebodyWatches) {
  auto store = std::make_shared<MXKAgendaStore>();
  EXPECT_FALSE(store->descriptors());
  EXPECT_FALSE(store->filePointers());
  EXPECT_TRUE(store->deletingAgendasIDs().empty());
  EXPECT_EQ(store->cloudMigrationStatus().kind, MXKAgendaStore::CloudMigrationStatus::Kind::unknown);
  auto none = store->filePointersMatching({"x"});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error()->code(), MXKErrorCodeAgendaStoreNotObserving);
  EXPECT_EQ(none.error()->localizedDescription(), "This operation requires the agenda store to be observing descriptors.");

  makePackage(localFolder(), "A");
  {
    // Two tokens hold one library; the steps below give them up in different ways, and the list
    // may go only with the last.
    auto first = store->subscribeToDescriptorUpdates();
    auto second = store->subscribeToDescriptorUpdates();
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return names(store->descriptors()).size() == 1; }));
    EXPECT_TRUE(store->descriptors()->empty() == false);
    // While observing, an identifier that matches nothing gives a success with no pointers, unlike
    // the failure above when nobody watched.
    auto matching = store->filePointersMatching({"nothing"});
    ASSERT_TRUE(matching.ok());
    EXPECT_TRUE(matching.value().empty());
    first.cancel();
    // The second cancel must do nothing. If it counted again, it would take away the hold that
    // belongs to the other token.
    first.cancel();
    EXPECT_TRUE(store->descriptors()) << "the second token still holds the library";
    {
      // Destroying a token that was cancelled and then moved must not release a second time
      // either.
      auto moved = std::move(first);  // cancelled, then released
    }
    EXPECT_TRUE(store->descriptors());
  }
  // The second token was never cancelled by hand; leaving the scope destroyed it, and that alone
  // ends the listing.
  EXPECT_FALSE(store->descriptors()) << "the last token went";
  EXPECT_FALSE(store->filePointers());
  // Observing again builds a new pipeline over the same sources.
  auto again = store->subscribeToDescriptorUpdates();
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return names(store->descriptors()).size() == 1; }));
}

using MXKAgendaStoreChangesTest = MXKAgendaLibraryTest;

TEST_F(MXKAgendaStoreChangesTest, CreateRenameDuplicateAndDelete) {
  signOut();
  auto store = observedStore();

  // Creation answers directly, so the folder can be checked without running the loop. Only the
  // listing has to be waited for.
  auto created = store->createAgendaFilename("Lesson");
  ASSERT_TRUE(created.ok()) << PFVerboseDescription(created.error());
  EXPECT_EQ(folderNames(localFolder()), (std::vector<std::string>{"Lesson.lessonagenda"}))
      << "without a cloud account the agenda goes to the local folder";
  ASSERT_TRUE(waitForNames(store, {"Lesson"}));
  const std::string lesson = created.value()->agendaIdentifier();
  EXPECT_EQ(identifierNamed(store, "Lesson"), lesson);
  {
    PFErrorRef error;
    // Opens the new package from disk, apart from the store, to check the content a fresh agenda
    // starts with.
    auto package = MXKAgendaPackage::packageOpeningURL(PFURL::fileURLWithPath(localFolder() + "/Lesson.lessonagenda", true), &error);
    ASSERT_TRUE(package);
    auto agenda = package->agenda();
    EXPECT_EQ(agenda->title(), "My Agenda");
    ASSERT_EQ(agenda->items().size(), 1u);
    EXPECT_EQ(agenda->items()[0]->title(), "Untitled");
  }
  auto taken = store->createAgendaFilename("Lesson");
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error()->code(), MXKErrorCodeFileNameExists);

  // Names from outside are one path component.
  for (const std::string& bad :
       {std::string("../evil"), std::string("a/b"), std::string(".."), std::string("."), std::string(""),
        std::string(".hidden"), std::string("a\0b", 3), std::string(kMXKAgendaNameMaximumLength + 1, 'x')}) {
    // The name with the embedded NUL is built with its length, 3; as a plain C string it would
    // shrink to "a" and be a valid name. Creating and renaming must both refuse each of these
    // names.
    auto refused = store->createAgendaFilename(bad);
    ASSERT_FALSE(refused.ok()) << bad;
    std::optional<PFResult<std::string>> renamed;
    store->renameAgendaWithIdentifierToCompletion(lesson, bad, [&](PFResult<std::string> r) { renamed = r; });
    ASSERT_TRUE(renamed) << "refused before any file work";
    ASSERT_FALSE(renamed->ok()) << bad;
    EXPECT_EQ(renamed->error()->domain(), LSKErrorDomain);
  }
  // A package written through "../evil" would have left the agenda folder.
  EXPECT_FALSE(std::filesystem::exists(testHome.path() + "/Documents/evil.lessonagenda"));

  std::optional<PFResult<std::string>> renamed;
  store->renameAgendaWithIdentifierToCompletion(lesson, "Plan", [&](PFResult<std::string> r) { renamed = r; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return renamed.has_value(); }));
  ASSERT_TRUE(renamed->ok()) << PFVerboseDescription(renamed->error());
  EXPECT_EQ(renamed->value(), lesson) << "a rename keeps the document's identity";
  ASSERT_TRUE(waitForNames(store, {"Plan"}));

  std::vector<std::string> copies;
  // Each pass copies the same source, giving "Plan copy", "Plan copy 2" and "Plan copy 3" in turn.
  // The loop does not wait for the list in between, so the last copy may not be listed yet when
  // the next name is chosen.
  for (int i = 0; i < 3; ++i) {
    std::optional<PFResult<MXKAgendaStore::IdentifierMap>> duplicated;
    store->duplicateAgendasWithIdentifiersCompletion({lesson, "AgendaDocument-0"},
                                                     [&](auto r) { duplicated = r; });
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return duplicated.has_value(); }));
    ASSERT_TRUE(duplicated->ok()) << PFVerboseDescription(duplicated->error());
    ASSERT_EQ(duplicated->value().size(), 1u) << "an identifier that selects nothing is left out";
    // The answer maps each source identifier to that of its copy, so copies[0] belongs to "Plan
    // copy" and copies[1] to "Plan copy 2".
    copies.push_back(duplicated->value().at(lesson));
    EXPECT_NE(copies.back(), lesson);
  }
  EXPECT_EQ(std::set<std::string>(copies.begin(), copies.end()).size(), 3u);
  ASSERT_TRUE(waitForNames(store, {"Plan", "Plan copy", "Plan copy 2", "Plan copy 3"}));

  // A deletion that fails shows the agendas again.
  std::filesystem::permissions(localFolder(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Two levels: an empty optional means the completion has not run, and a null error inside it
  // means success.
  std::optional<PFErrorRef> failed;
  // The folder has lost its write bit, and entries cannot be removed from such a folder. This
  // holds for ordinary users only, since root is not bound by the permission bits.
  store->deleteAgendasWithIdentifiersCompletion({copies[0], copies[1]}, [&](PFErrorRef e) { failed = e; });
  // Checked before the loop runs again, so the two copies must be hidden by the call itself.
  EXPECT_EQ(sorted(names(store->descriptors())), (std::vector<std::string>{"Plan", "Plan copy 3"}))
      << "hidden before any file is touched";
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return failed.has_value(); }));
  ASSERT_TRUE(*failed);
  EXPECT_TRUE((*failed)->isErrorWithDomainCode(LSKErrorDomain, LSKErrorPartialFailure));
  // After a failure the set is emptied by the time the completion has run, which lets the hidden
  // names return.
  EXPECT_TRUE(store->deletingAgendasIDs().empty());
  EXPECT_TRUE(waitForNames(store, {"Plan", "Plan copy", "Plan copy 2", "Plan copy 3"}));

  std::filesystem::permissions(localFolder(), std::filesystem::perms::owner_all);
  std::optional<PFErrorRef> deleted;
  // The unknown identifier is passed over and does not turn the deletion into a failure.
  store->deleteAgendasWithIdentifiersCompletion({copies[0], copies[1], "AgendaDocument-0"},
                                                [&](PFErrorRef e) { deleted = e; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return deleted.has_value(); }));
  EXPECT_FALSE(*deleted) << PFVerboseDescription(*deleted);
  EXPECT_TRUE(waitForNames(store, {"Plan", "Plan copy 3"}));
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return store->deletingAgendasIDs().empty(); }))
      << "identifiers leave the set once no source reports them";
}

// Two deletions overlap on "Gone". Each may bring back only the agendas that it hid itself and
// that are still there.
TEST_F(MXKAgendaStoreChangesTest, AFailedDeletionShowsOnlyWhatItHid) {
  signIn();
  makePackage(localFolder(), "Stuck");
  makePackage(cloudFolder(), "Gone");
  auto store = observedStore();
  ASSERT_TRUE(waitForNames(store, {"Stuck", "Gone"}));
  const std::string stuck = identifierNamed(store, "Stuck");
  const std::string gone = identifierNamed(store, "Gone");
  // Only the local folder becomes read-only, so "Stuck" cannot be removed while "Gone" in the
  // cloud folder can.
  std::filesystem::permissions(localFolder(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // The first deletion removes "Gone"; the second asks for both and fails on
  // "Stuck": it must not show "Gone" again, which the first one removed.
  std::vector<PFErrorRef> errors(2);
  int completions = 0;
  bool goneShown = false;
  // Makes a completion for one slot of errors. The index is copied because the parameter is gone
  // when the completion runs; the rest are locals of the test, which waits for both completions
  // before it ends.
  auto record = [&](std::size_t index) {
    return [&, index](PFErrorRef e) {
      errors[index] = e;
      ++completions;
      // Looks at the list at the very moment of completion and remembers a hit for good, so "Gone"
      // cannot reappear briefly and go unnoticed.
      for (const auto& name : names(store->descriptors())) goneShown = goneShown || name == "Gone";
    };
  };
  store->deleteAgendasWithIdentifiersCompletion({gone}, record(0));
  // Asked without running the loop after the first request, so both deletions are under way
  // together.
  store->deleteAgendasWithIdentifiersCompletion({stuck, gone}, record(1));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return completions == 2; }));
  EXPECT_FALSE(errors[0]) << PFVerboseDescription(errors[0]);
  ASSERT_TRUE(errors[1]);
  EXPECT_TRUE(errors[1]->isErrorWithDomainCode(LSKErrorDomain, LSKErrorPartialFailure));
  EXPECT_FALSE(goneShown);
  EXPECT_TRUE(waitForNames(store, {"Stuck"}));
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return store->deletingAgendasIDs().empty(); }));
}

// Nobody holds a token here, so every request must complete inside its call; the errors therefore
// stand in the order of the calls.
TEST_F(MXKAgendaStoreChangesTest, ChangesNeedSomebodyWatching) {
  auto store = std::make_shared<MXKAgendaStore>();
  std::vector<PFErrorRef> errors;
  store->renameAgendaWithIdentifierToCompletion("a", "b", [&](auto r) { errors.push_back(r.error()); });
  store->deleteAgendasWithIdentifiersCompletion({"a"}, [&](PFErrorRef e) { errors.push_back(e); });
  store->duplicateAgendasWithIdentifiersCompletion({"a"}, [&](auto r) { errors.push_back(r.error()); });
  store->migrateAgendaToCloudWithIdentifiersCompletion({"a"}, [&](auto r) { errors.push_back(r.error()); });
  ASSERT_EQ(errors.size(), 4u) << "each completes at once";
  // Indices 0 to 2 are rename, delete and duplicate. Migration, at index 3, looks for the account
  // before it looks for an observer.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(errors[i]->code(), MXKErrorCodeAgendaStoreNotObserving) << i;
  EXPECT_EQ(errors[3]->code(), MXKErrorCodeNimbraAccountRequired) << "no account comes first";
  auto fetched = store->fetchAgendasWithIdentifiers(std::nullopt);
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error()->code(), MXKErrorCodeAgendaStoreNotObserving);
  EXPECT_TRUE(store->deletingAgendasIDs().empty());
}

TEST_F(MXKAgendaStoreChangesTest, NewAgendasGoToTheFirstFolderAndNamesAreKeptAsGiven) {
  signIn();
  auto store = observedStore();
  auto created = store->createAgendaFilename("Lesson");
  ASSERT_TRUE(created.ok()) << PFVerboseDescription(created.error());
  EXPECT_EQ(folderNames(cloudFolder()), (std::vector<std::string>{"Lesson.lessonagenda"}))
      << "with an account the cloud folder comes first";
  // The extension is added to whatever name is given, and the list takes one off again, so this
  // agenda shows as "Quiz.lessonagenda".
  auto doubled = store->createAgendaFilename("Quiz.lessonagenda");
  ASSERT_TRUE(doubled.ok());
  EXPECT_TRUE(std::filesystem::exists(cloudFolder() + "/Quiz.lessonagenda.lessonagenda"));
  ASSERT_TRUE(waitForNames(store, {"Lesson", "Quiz.lessonagenda"}));

  // A rename onto a taken name fails and both keep their names.
  std::optional<PFResult<std::string>> renamed;
  // The clash is found during the file work, so it comes back through the loop as a partial
  // failure and not as the name-exists error that creation gives.
  store->renameAgendaWithIdentifierToCompletion(created.value()->agendaIdentifier(), "Quiz.lessonagenda",
                                                [&](PFResult<std::string> r) { renamed = r; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return renamed.has_value(); }));
  ASSERT_FALSE(renamed->ok());
  EXPECT_TRUE(renamed->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorPartialFailure));
  EXPECT_EQ(folderNames(cloudFolder()),
            (std::vector<std::string>{"Lesson.lessonagenda", "Quiz.lessonagenda.lessonagenda"}));
  // Cleared so that the earlier failure cannot pass for the answer to the next request, which is
  // checked without running the loop.
  renamed.reset();
  store->renameAgendaWithIdentifierToCompletion("AgendaDocument-1", "X", [&](PFResult<std::string> r) { renamed = r; });
  ASSERT_TRUE(renamed && !renamed->ok());
  EXPECT_EQ(renamed->error()->code(), MXKErrorCodeFileNotFound);
}

TEST_F(MXKAgendaStoreChangesTest, PackagesAreTheUsersAloneAndNamesAreAsLongAsTheirFilesCanBe) {
  signOut();
  auto store = observedStore();
  // The longest name: its staging names still fit one path component.
  const std::string longest(kMXKAgendaNameMaximumLength, 'n');
  auto created = store->createAgendaFilename(longest);
  ASSERT_TRUE(created.ok()) << PFVerboseDescription(created.error());
  const std::string package = localFolder() + "/" + longest + ".lessonagenda";
  ASSERT_TRUE(std::filesystem::is_directory(package));
  // lstat judges the entry itself and not a link's target. The mask 07777 keeps the set-id and
  // sticky bits, so comparing with 0700 proves that none of them is set.
  auto modeOf = [](const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  };
  EXPECT_EQ(modeOf(localFolder()), 0700u);
  EXPECT_EQ(modeOf(package), 0700u);
  // Counts the regular files, so that the walk cannot pass by finding nothing to check.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(package)) {
    EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
    files += entry.is_regular_file();
  }
  EXPECT_GT(files, 0u);

  // One byte more is refused as the request's own invalid parameter, never
  // a raw "File name too long" from the staging name.
  auto refused = store->createAgendaFilename(longest + "n");
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error()->isErrorWithDomainCode(LSKErrorDomain, 2)) << PFVerboseDescription(refused.error());
  EXPECT_EQ(refused.error()->userInfoValue(kLSKInvalidParameterErrorKey), PFValue("filename"));
}

/*
 * Covers how the store takes in packages from outside its folder and how it reads the agendas it
 * already lists. Ingesting is asynchronous, so a helper runs the main loop until the completion
 * has been called; fetching and lookup by identifier answer directly. The reading tests first wait
 * until the store lists the expected names, because identifiers come from that list.
 */
#include <gtest/gtest.h>

#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/agenda_store/tests/MXKAgendaLibraryTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/lessonarykit/LSKError.h"

using MXKAgendaStoreIngestTest = MXKAgendaLibraryTest;

namespace {
PFResult<MXKShallowAgendaDescriptorRef> ingestAgendaAndWait(const std::shared_ptr<MXKAgendaStore>& store, const PFURL& url) {
  std::optional<PFResult<MXKShallowAgendaDescriptorRef>> result;
  store->ingestAgendaAtCompletion(url, [&](auto r) { result = r; });
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return result.has_value(); }));
  // If the completion isn't called in time, the caller gets MXKErrorCodeUnknown instead of reading
  // an empty optional. The code thereby marks a timeout in the tests below.
  return result ? *result : PFResult<MXKShallowAgendaDescriptorRef>(MXKError(MXKErrorCodeUnknown));
}
}  // namespace

TEST_F(MXKAgendaStoreIngestTest, IngestingCopiesUnderTheNextFreeName) {
  signOut();
  const PFURL outside = makePackage(testHome.path() + "/Downloads", "Lesson", false);
  auto store = observedStore();
  std::set<std::string> identifiers;
  // The same package is taken in three times. The first keeps its name, the second becomes "Lesson
  // copy" and the third "Lesson copy 2", each with an identifier of its own.
  for (int i = 0; i < 3; ++i) {
    auto ingested = ingestAgendaAndWait(store, outside);
    ASSERT_TRUE(ingested.ok()) << PFVerboseDescription(ingested.error());
    identifiers.insert(ingested.value()->agendaIdentifier());
  }
  EXPECT_EQ(identifiers.size(), 3u);
  // The expected order is byte order: a space sorts before a dot, so the longest name comes first.
  EXPECT_EQ(folderNames(localFolder()),
            (std::vector<std::string>{"Lesson copy 2.lessonagenda", "Lesson copy.lessonagenda", "Lesson.lessonagenda"}));
  EXPECT_TRUE(waitForNames(store, {"Lesson", "Lesson copy", "Lesson copy 2"}));
  EXPECT_TRUE(std::filesystem::exists(outside.path())) << "the ingested file stays where it was";
}

TEST_F(MXKAgendaStoreIngestTest, UnreadableOrLinkedPackagesAreRefusedBeforeAnyCopy) {
  signOut();
  auto store = observedStore();
  const std::string downloads = testHome.path() + "/Downloads";
  const PFURL broken = makePackage(downloads, "Broken", false);
  std::ofstream(broken.path() + "/Agenda.plist") << "not a property list";
  std::ofstream(broken.path() + "/Info.plist") << "not one either";
  auto refused = ingestAgendaAndWait(store, broken);
  ASSERT_FALSE(refused.ok());
  // A timeout in the helper would also look like a refusal, so the code must differ from the one
  // the helper makes up.
  EXPECT_NE(refused.error()->code(), MXKErrorCodeUnknown);

  const PFURL good = makePackage(downloads, "Good", false);
  // The link points to a package that is itself well formed, so the refusal is about the link and
  // not about the content.
  std::filesystem::create_directory_symlink(good.path(), downloads + "/Linked.lessonagenda");
  auto linked = ingestAgendaAndWait(store, PFURL::fileURLWithPath(downloads + "/Linked.lessonagenda", true));
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error()->domain(), LSKErrorDomain);
  EXPECT_TRUE(folderNames(localFolder()).empty());
}

TEST_F(MXKAgendaStoreIngestTest, FetchReportsUnparsableAgendasInsteadOfAnEmptyOne) {
  signOut();
  makePackage(localFolder(), "Good", true, "Good title");
  const PFURL broken = makePackage(localFolder(), "Broken");
  // The property list breaks off in the middle. The package is still listed by its name, and the
  // damage shows when the agenda is read.
  std::ofstream(broken.path() + "/Agenda.plist") << "<plist><dict><key>oops";
  auto store = observedStore();
  ASSERT_TRUE(waitForNames(store, {"Good", "Broken"}));
  const std::string good = identifierNamed(store, "Good");
  const std::string bad = identifierNamed(store, "Broken");

  // No list means every agenda, while the empty list further down means none. The call succeeds as
  // a whole even though one agenda can't be read; that one is found among the errors.
  auto all = store->fetchAgendasWithIdentifiers(std::nullopt);
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all.value().agendasByIdentifier.size(), 1u);
  EXPECT_EQ(all.value().agendasByIdentifier.at(good)->title(), "Good title");
  ASSERT_EQ(all.value().errorsByIdentifier.count(bad), 1u) << "the broken agenda is reported, not answered empty";
  EXPECT_TRUE(all.value().errorsByIdentifier.at(bad));

  auto none = store->fetchAgendasWithIdentifiers(std::vector<std::string>{});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().agendasByIdentifier.empty());
  // An identifier the store doesn't know appears neither among the agendas nor among the errors,
  // so a caller has to compare with what it asked for.
  auto unknown = store->fetchAgendasWithIdentifiers(std::vector<std::string>{"AgendaDocument-1"});
  ASSERT_TRUE(unknown.ok());
  EXPECT_TRUE(unknown.value().agendasByIdentifier.empty());
  EXPECT_TRUE(unknown.value().errorsByIdentifier.empty());

  auto found = store->filePointerMatching(good);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value()->url().lastPathComponent(), "Good.lessonagenda");
  // The identifier without its last character must not match: the lookup needs the whole
  // identifier, not a prefix.
  auto missing = store->filePointerMatching(good.substr(0, good.size() - 1));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error()->code(), MXKErrorCodeFileNotFound);
}

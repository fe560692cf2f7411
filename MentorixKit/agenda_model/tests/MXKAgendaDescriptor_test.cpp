/*
 * Checks that agenda descriptors, shallow descriptors, deltas and the migration payload read and
 * write their dictionary forms, compare by value and survive keyed archiving. The tests begin with
 * one valid dictionary and then erase, mistype or replace single entries, so a refusal can be
 * traced to the entry that changed. The fixture installs the concrete primitives before a test
 * body runs, and tests that need real files create them under its home directory. The identifier
 * test alters a file's flags on disk, so its order matters: the lookup has to fail first, and only
 * then is the file marked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "MentorixKit/agenda_model/MXKAgendaDescriptor.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "MentorixKit/agenda_model/MXKAvailableAgendasForMigrationUserInfo.h"
#include "MentorixKit/agenda_model/MXKShallowAgendaDescriptor.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileDescriptor.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "platform/foundation/PFDocumentIdentity.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

// Kind 1 and status 4 must stay as they are, because later tests expect them to read as "Local"
// and "Downloaded". The form has no "Bookmark" entry, so a descriptor made from it has to write
// back exactly these seven keys.
PFValue::Dictionary agendaDescriptorTestForm() {
  return {{"Identifier", "AgendaDocument-12"}, {"DisplayName", "Plan"},   {"LocationKind", 1},
          {"DownloadStatus", 4},               {"LastModificationDate", PFDate(1000)},
          {"DownloadPercentage", 12.5},        {"CanMigrateToCloud", true}};
}

// Failures are recorded with EXPECT and returned as null, since ASSERT cannot be used in a
// function that returns a value. Callers therefore have to check the result before dereferencing
// it. The cast also gives null when the decoded object is not a `T`.
template <class T>
std::shared_ptr<T> agendaDescriptorTestArchiveRoundTrip(const std::shared_ptr<const T>& object, const char* className) {
  PFErrorRef error;
  auto archive = PFKeyedArchiver::archivedDataWithRootObject(object, &error);
  EXPECT_TRUE(archive) << PFVerboseDescription(error);
  if (!archive) return nullptr;
  auto decoded = std::dynamic_pointer_cast<T>(PFKeyedUnarchiver::unarchiveObjectOfClasses({className}, *archive, &error));
  EXPECT_TRUE(decoded) << PFVerboseDescription(error);
  return decoded;
}

class MXKAgendaDescriptorTest : public testing::Test {
 protected:
  // `home` is a member, so it is already constructed when this body installs the primitives.
  MXKAgendaDescriptorTest() { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }
  // The temporary stream is destroyed at the end of its statement, so the file is written and
  // closed before the URL is made.
  PFURL makeFile(const std::string& name) {
    const std::string path = home.path() + "/" + name;
    std::ofstream(path) << "x";
    return PFURL::fileURLWithPath(path);
  }
  PFTestHome home;
};

}  // namespace

TEST_F(MXKAgendaDescriptorTest, DictionaryFormReadsRequiredKeysAndDefaultsTheRest) {
  auto descriptor = MXKAgendaDescriptor::initWithDictionary(agendaDescriptorTestForm());
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->dictionaryValue(), agendaDescriptorTestForm()) << "no bookmark, no \"Bookmark\" key";
  // Compares addresses, not values: copying hands back the same object.
  EXPECT_EQ(descriptor->copy().get(), descriptor.get());

  auto extra = agendaDescriptorTestForm();
  extra["Unrecognised"] = 1;
  EXPECT_EQ(MXKAgendaDescriptor::initWithDictionary(extra)->dictionaryValue(), agendaDescriptorTestForm())
      << "descriptors keep no unrecognised keys";

  auto noPercentage = agendaDescriptorTestForm();
  // A mistyped percentage is handled like a missing one and reads as 0, whereas the keys in the
  // loop below make the whole form unreadable.
  noPercentage["DownloadPercentage"] = "half";
  EXPECT_EQ(MXKAgendaDescriptor::initWithDictionary(noPercentage)->downloadPercentage(), 0);
  noPercentage.erase("DownloadPercentage");
  EXPECT_EQ(MXKAgendaDescriptor::initWithDictionary(noPercentage)->downloadPercentage(), 0);

  for (const char* required :
       {"Identifier", "DisplayName", "LocationKind", "DownloadStatus", "LastModificationDate", "CanMigrateToCloud"}) {
    auto missing = agendaDescriptorTestForm();
    missing.erase(required);
    EXPECT_FALSE(MXKAgendaDescriptor::initWithDictionary(missing)) << required;
    // An empty array is the wrong type for all six keys, whether they hold a string, a number, a
    // date or a flag, so one value tests every type check.
    missing[required] = PFValue::Array{};
    EXPECT_FALSE(MXKAgendaDescriptor::initWithDictionary(missing)) << required << " mistyped";
  }

  auto withBookmark = agendaDescriptorTestForm();
  withBookmark["Bookmark"] = PFValue::Dictionary{{"Data", PFData{1, 2, 3}}};
  auto bookmarked = MXKAgendaDescriptor::initWithDictionary(withBookmark);
  ASSERT_TRUE(bookmarked && bookmarked->bookmark());
  EXPECT_EQ(bookmarked->dictionaryValue(), withBookmark);
  // The inner key differs from "Data" only in case. That costs the descriptor its bookmark, but
  // the descriptor itself is still created, unlike with a bad required key.
  withBookmark["Bookmark"] = PFValue::Dictionary{{"data", PFData{1}}};
  EXPECT_FALSE(MXKAgendaDescriptor::initWithDictionary(withBookmark)->bookmark()) << "an unreadable bookmark is none";
}

TEST_F(MXKAgendaDescriptorTest, EqualityTextsAndArchives) {
  auto a = MXKAgendaDescriptor::initWithDictionary(agendaDescriptorTestForm());
  auto b = MXKAgendaDescriptor::initWithDictionary(agendaDescriptorTestForm());
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_EQ(a->hash(), b->hash());
  auto other = agendaDescriptorTestForm();
  // The percentage goes from 12.5 to 12.6 and nothing else changes, so the inequality below shows
  // that this field takes part in the comparison.
  other["DownloadPercentage"] = 12.6;
  EXPECT_FALSE(a->isEqual(*MXKAgendaDescriptor::initWithDictionary(other)));

  EXPECT_EQ(MXKAgendaDescriptor::stringForLocationKind(1), "Local");
  EXPECT_EQ(MXKAgendaDescriptor::stringForLocationKind(2), "Nimbra");
  EXPECT_EQ(MXKAgendaDescriptor::stringForLocationKind(0), "Unknown");
  // The index is the status value: 1 to 5 have names of their own, while 0 and 6, on either side
  // of them, give "Unknown". The loop bound has to match the length of this array.
  const char* statuses[] = {"Unknown", "NotDownloaded", "Downloading", "Uploading", "Downloaded", "ChangesAvailable", "Unknown"};
  for (std::int64_t status = 0; status <= 6; ++status)
    EXPECT_EQ(MXKAgendaDescriptor::stringForDownloadStatus(status), statuses[status]) << status;

  auto human = a->humanReadableDictionaryValue();
  EXPECT_EQ(human["LocationKind"], PFValue("Local"));
  EXPECT_EQ(human["DownloadStatus"], PFValue("Downloaded"));
  EXPECT_FALSE(human.count("Bookmark"));

  PFErrorRef error;
  const PFURL file = makeFile("plan.lessonagenda");
  auto bookmark = MXKBookmarkURL::initWithURL(file, &error);
  ASSERT_TRUE(bookmark) << PFVerboseDescription(error);
  // Differs from the shared form where it matters for archiving: it carries a bookmark and a false
  // migration flag, so the round trip covers both.
  auto full = std::make_shared<const MXKAgendaDescriptor>("AgendaDocument-1", "Plan", 2, 1, PFDate(5), 0.5, bookmark, false);
  // The readable form shows the path the bookmark resolves to, not the bookmark's data.
  EXPECT_EQ(full->humanReadableDictionaryValue()["Bookmark"], PFValue(file.path()));
  auto decoded = agendaDescriptorTestArchiveRoundTrip<MXKAgendaDescriptor>(full, "MXKAgendaDescriptor");
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->isEqual(*full));
}

TEST_F(MXKAgendaDescriptorTest, LibraryIdentifierIsTheDocumentIdentifier) {
  EXPECT_EQ(mxk_agendaDocumentIdentifier(4711), "AgendaDocument-4711");
  const PFURL file = makeFile("a.lessonagenda");
  PFErrorRef error;
  // No document identifier before the file is marked for document versioning.
  EXPECT_FALSE(MXKAgendaDescriptor::makeIdentifierFromURL(file, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), MXKErrorCodeFileMissingResources);
  // Cleared so that a later failure message cannot print the error that was expected above.
  error = nullptr;
  {
    // The block limits the lifetime of this descriptor, so it is released before the identifier is
    // looked up again.
    auto descriptor = MXKAgendaDescriptor::fileSystem()->openURLOptions(file, 0, &error);
    ASSERT_TRUE(descriptor) << PFVerboseDescription(error);
    ASSERT_TRUE(descriptor->changeFlags(PFDocumentVersioningFlag, &error)) << PFVerboseDescription(error);
  }
  auto identifier = MXKAgendaDescriptor::makeIdentifierFromURL(file, &error);
  ASSERT_TRUE(identifier) << PFVerboseDescription(error);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // check: 0 means the prefix is there.
  EXPECT_EQ(identifier->rfind("AgendaDocument-", 0), 0u);
  // Passing null also shows that a caller may leave out the error here.
  EXPECT_EQ(MXKAgendaDescriptor::makeIdentifierFromURL(file, nullptr), identifier) << "the identifier persists";

  auto shallow = MXKShallowAgendaDescriptor::initWithURL(file, &error);
  ASSERT_TRUE(shallow) << PFVerboseDescription(error);
  EXPECT_EQ(shallow->agendaIdentifier(), *identifier);
  auto decoded = agendaDescriptorTestArchiveRoundTrip<MXKShallowAgendaDescriptor>(
      std::shared_ptr<const MXKShallowAgendaDescriptor>(shallow), "MXKShallowAgendaDescriptor");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->agendaIdentifier(), *identifier);
  EXPECT_TRUE(decoded->bookmark()->isEqual(*shallow->bookmark()));

  error = nullptr;
  // No test step creates this path, so the initializer has to return null and fill the error
  // cleared just before.
  EXPECT_FALSE(MXKShallowAgendaDescriptor::initWithURL(PFURL::fileURLWithPath(home.path() + "/missing"), &error));
  EXPECT_TRUE(error);
}

TEST_F(MXKAgendaDescriptorTest, DeltasAndMigrationPayloads) {
  MXKAgendaDescriptorsDelta empty;
  EXPECT_TRUE(empty.isEmpty());
  // A single subtraction, with no additions or updates, is enough to make a delta count as
  // non-empty.
  EXPECT_FALSE(MXKAgendaDescriptorsDelta({}, {}, {"AgendaDocument-1"}).isEmpty());

  auto broken = agendaDescriptorTestForm();
  broken.erase("Identifier");
  // Of the three additions, one is valid, one lacks its identifier and one is a number, so a
  // single descriptor remains. Bad elements are dropped one by one, but a missing top-level key
  // refuses the whole delta, as the loop below checks.
  PFValue::Dictionary form{{"Additions", PFValue::Array{agendaDescriptorTestForm(), broken, PFValue(3)}},
                           {"Updates", PFValue::Array{}},
                           {"Subtractions", PFValue::Array{PFValue("AgendaDocument-9")}}};
  auto delta = MXKAgendaDescriptorsDelta::initWithDictionary(form);
  ASSERT_TRUE(delta);
  EXPECT_EQ(delta->additions().size(), 1u) << "unreadable descriptors are dropped";
  EXPECT_EQ(delta->subtractions(), (std::vector<std::string>{"AgendaDocument-9"}));
  auto written = delta->dictionaryValue();
  // Writing starts from the descriptors that were kept, so the dropped elements do not reappear.
  EXPECT_EQ(written["Additions"], PFValue(PFValue::Array{agendaDescriptorTestForm()}));
  EXPECT_EQ(delta->humanReadableDictionaryValue()["Additions"].arrayValue()->at(0).dictionaryValue()->at("LocationKind"),
            PFValue("Local"));
  for (const char* key : {"Additions", "Updates", "Subtractions"}) {
    auto missing = form;
    missing.erase(key);
    EXPECT_FALSE(MXKAgendaDescriptorsDelta::initWithDictionary(missing)) << key;
  }

  // The payload follows the same rule as a delta: the broken element is dropped and the valid one
  // kept. A value that is not an array at all, such as "none" below, refuses the whole payload.
  auto migration = MXKAvailableAgendasForMigrationUserInfo::initWithDictionary(
      {{"AgendaDescriptors", PFValue::Array{agendaDescriptorTestForm(), broken}}});
  ASSERT_TRUE(migration);
  EXPECT_EQ(migration->agendaDescriptors().size(), 1u);
  EXPECT_EQ(migration->dictionaryValue(),
            (PFValue::Dictionary{{"AgendaDescriptors", PFValue::Array{agendaDescriptorTestForm()}}}));
  EXPECT_FALSE(MXKAvailableAgendasForMigrationUserInfo::initWithDictionary({{"AgendaDescriptors", "none"}}));
}

// The event-log stores: the round trip through the database and the memory
// store alike, the cursor of a pair, purges, and the database file as
// outside input (other versions, damaged files, foreign tables, SQL text).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <functional>

#include "MentorixKit/classsession/MXKInMemoryEventLogStore.h"
#include "MentorixKit/classsession/MXKSQLiteEventLogStore.h"
#include "MentorixKit/core/storage/MXKSQLiteDatabase.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFUnreadableFile.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKFetchLogEventsResultObject.h"

namespace {

// The organization UUID is made on the first call and kept for the rest of the process. Two calls
// with the same group therefore give equal identifiers in separate objects, so a test can write
// course(1) anew wherever it means the same course, even after a store was closed and reopened.
// Different groups give different courses of one organization.
FWFControlGroupIdentifierRef course(std::uint16_t group) {
  static const PFUUID organization = PFUUID::UUID();
  return std::make_shared<FWFControlGroupIdentifier>(organization, group);
}

// Each call makes a new object, so lookups with a fresh pair work because the stores and maps
// compare pairs by value, not by address.
MXKStudentDevicePairIdentifierRef pair(const std::string& student, const std::string& device) {
  return std::make_shared<MXKStudentDevicePairIdentifier>(student, device);
}

// The shape the fetcher stores: a log of open-app events.
std::shared_ptr<LSKEventLog> eventLog(double start, double end) {
  // The three events lie one second apart from the start and each names another app: a log
  // starting at 100 has events at 100, 101 and 102. The end is set on its own and need not match
  // an event.
  std::vector<std::shared_ptr<LSKLogEvent>> events;
  for (int i = 0; i < 3; ++i)
    events.push_back(std::make_shared<LSKLogEvent>(
        "LSKOpenAppsDidChange", PFDate::dateWithTimeIntervalSince1970(start + i),
        PFValue::Dictionary{{"BundleIdentifiers", PFValue::array({"com.example.app" + std::to_string(i)})},
                            {"Platform", PFValue(1)}}));
  return std::make_shared<LSKEventLog>(PFDate::dateWithTimeIntervalSince1970(start),
                                       PFDate::dateWithTimeIntervalSince1970(end), std::move(events));
}

// The end of the log and the creation date are separate arguments because the cursor tests need
// them to disagree. Passing std::nullopt as the token makes a record without a session token;
// leaving it out gives "token".
MXKEventLogStoreRecordRef record(const FWFControlGroupIdentifierRef& course, const MXKStudentDevicePairIdentifierRef& pair,
                                 double end, double created, std::optional<std::string> token = "token") {
  // The log covers the 60 seconds before its end, so an end of 2000.75 gives a start of 1940.75.
  // The offset 0.25 has an exact binary form and can be compared after a round trip without a
  // tolerance. No archive bytes are passed here, so a database store has to archive the log
  // itself.
  return std::make_shared<const MXKEventLogStoreRecord>(eventLog(end - 60, end), 0.25, std::move(token), course, pair,
                                                        PFDate::dateWithTimeIntervalSince1970(created), 2);
}

// Looks for an equal record, not the same object: what the database gives back is newly decoded,
// and some callers pass a record built on the spot. A pair that is not in the map gives false,
// where at() would throw.
bool contains(const MXKEventLogStoreRecordsByPair& records, const MXKEventLogStoreRecordRef& wanted) {
  auto it = records.find(wanted->pairIdentifier());
  return it != records.end() && it->second.count(wanted) == 1;
}

// Holds a factory and not a store, because the parameters are made when the tests are registered,
// before a fixture and its home folder exist. The name becomes the suffix of the test's name, so
// it may hold only letters, digits and underscores.
struct StoreKind {
  const char* name;
  std::function<std::shared_ptr<MXKEventLogStoring>()> make;
};

// Each TEST_P below runs once for each kind of store, so its expectations must hold for the
// database and the memory store alike. What concerns the file alone belongs in
// SQLiteEventLogStoreTest.
class EventLogStoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Must stay declared before the store. Members are constructed in this order, and the SQLite
  // factory asks for the home directory while the store member is being made; in the reverse order
  // of destruction the store closes before its home goes away.
  PFTestHome home;
  std::shared_ptr<MXKEventLogStoring> store = GetParam().make();
};

// Ann has two records whose ends and creation dates run in opposite order: 2000.75 created at 100,
// and 1500.5 created at 200. A cursor that followed the largest end would give 2000.75; the
// expected one is 1500.5, with that record's missing token.
TEST_P(EventLogStoreTest, RoundTripByCourseAndPairWithTheLatestCreatedRecordAsCursor) {
  auto biology = course(1), chemistry = course(2);
  auto ann = pair("ann", "ipad-1"), bo = pair("bo", "ipad-2");
  // Ann's later log was fetched first: the cursor follows creation, not the end.
  auto annOld = record(biology, ann, 2000.75, 100);
  auto annNew = record(biology, ann, 1500.5, 200, std::nullopt);
  auto boLog = record(biology, bo, 3000, 150, "bo-token");
  // The same pair in another course, so that a read that filtered by pair and forgot the course
  // would be noticed.
  auto elsewhere = record(chemistry, ann, 4000, 300);
  PFErrorRef error;
  ASSERT_TRUE(store->storeRecords({annOld, annNew, boLog}, &error)) << error->verboseDescription();
  ASSERT_TRUE(store->storeRecord(elsewhere, &error)) << error->verboseDescription();

  auto records = store->recordsForCourseIdentifier(*biology, &error);
  ASSERT_TRUE(records) << error->verboseDescription();
  // The result maps each pair to a set of records, so its size counts pairs: three biology records
  // give 2 here, and Ann's own set holds the other count of 2.
  EXPECT_EQ(records->size(), 2u);
  EXPECT_EQ(records->at(ann).size(), 2u);
  EXPECT_TRUE(contains(*records, annOld) && contains(*records, annNew) && contains(*records, boLog));
  EXPECT_FALSE(contains(*records, elsewhere));

  // Filled beforehand so that the check below proves the store clears the token when the latest
  // record has none, instead of leaving the caller's old value in place.
  std::optional<std::string> token = "untouched";
  auto end = store->logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(*biology, *ann, &token, &error);
  ASSERT_TRUE(end);
  // Whole seconds in the database; the memory store keeps the date itself.
  EXPECT_EQ(std::floor(end->timeIntervalSince1970()), 1500);
  EXPECT_FALSE(token) << "the latest record has no session token";
  // The error pointer may be null. Bo's token must now replace the empty one left by the call
  // before.
  end = store->logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(*biology, *bo, &token, nullptr);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->timeIntervalSince1970(), 3000);
  EXPECT_EQ(token, "bo-token");

  // Cleared so that the check after the call speaks of this call alone. A missing cursor has two
  // meanings that callers tell apart by the error: no record yet leaves it empty, a failure sets
  // it.
  error = nullptr;
  EXPECT_FALSE(store->logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(*chemistry, *bo, &token, &error));
  EXPECT_FALSE(error) << "no record is not a failure";
  // A course without records gives an empty map, not an empty optional, which stands for a failed
  // read.
  auto unknown = store->recordsForCourseIdentifier(*course(9), &error);
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->empty());
}

TEST_P(EventLogStoreTest, PurgeEmptiesEveryCourseAndTheStoreGoesOn) {
  auto biology = course(1);
  PFErrorRef error;
  ASSERT_TRUE(store->storeRecord(record(biology, pair("ann", "d"), 10, 10), &error));
  ASSERT_TRUE(store->purgeAllRecords(&error));
  auto records = store->recordsForCourseIdentifier(*biology, &error);
  ASSERT_TRUE(records) << error->verboseDescription();
  EXPECT_TRUE(records->empty());
  // Storing again after the purge shows that it removed the rows and left a store that still takes
  // new ones.
  ASSERT_TRUE(store->storeRecord(record(biology, pair("ann", "d"), 20, 20), &error));
  EXPECT_EQ(store->recordsForCourseIdentifier(*biology, &error)->size(), 1u);
}

// Walks beginClassOfCourse through its cases in order, each relying on the state the one before
// left: first class, same course again, another course, no course, and the last course once more.
// The date passed in is only a proposal; the out parameter tells which start holds.
TEST_P(EventLogStoreTest, AClassOfTheSameCourseKeepsItsRecordsAndStartAndAnyOtherPurges) {
  auto biology = course(1), chemistry = course(2);
  PFDate start;
  PFErrorRef error;
  ASSERT_TRUE(store->beginClassOfCourse(biology, PFDate(1000), &start, &error)) << PFVerboseDescription(error);
  EXPECT_EQ(start, PFDate(1000));
  ASSERT_TRUE(store->storeRecord(record(biology, pair("ann", "d"), 1010, 1010), &error));
  // The same course again (a daemon started anew during the class): kept,
  // with the class's own start.
  ASSERT_TRUE(store->beginClassOfCourse(biology, PFDate(2000), &start, &error)) << PFVerboseDescription(error);
  // The call proposed 2000, but the class of this course already began at 1000, so the earlier
  // start wins and Ann's record is still there.
  EXPECT_EQ(start, PFDate(1000));
  EXPECT_EQ(store->recordsForCourseIdentifier(*biology, &error)->size(), 1u);
  // Another course: the records go and the new class begins now.
  ASSERT_TRUE(store->beginClassOfCourse(chemistry, PFDate(3000), &start, &error));
  EXPECT_EQ(start, PFDate(3000));
  EXPECT_TRUE(store->recordsForCourseIdentifier(*biology, &error)->empty());
  // Gives the next step something to purge; without it the empty result after the class ended
  // would prove nothing.
  ASSERT_TRUE(store->storeRecord(record(chemistry, pair("ann", "d"), 3010, 3010), &error));
  // The class ended: nothing is kept, and the same course starts afresh.
  ASSERT_TRUE(store->beginClassOfCourse(nullptr, PFDate(4000), nullptr, &error));
  EXPECT_TRUE(store->recordsForCourseIdentifier(*chemistry, &error)->empty());
  // Chemistry was also the last course that ran, so a store that still remembered it would answer
  // 3000. The answer 5000 shows that ending the class forgot its course and start along with the
  // records.
  ASSERT_TRUE(store->beginClassOfCourse(chemistry, PFDate(5000), &start, &error));
  EXPECT_EQ(start, PFDate(5000));
}

TEST_P(EventLogStoreTest, QuotesAndSQLInIdentifiersAndTokensAreOnlyText) {
  auto biology = course(1);
  // Used both as a student identifier and as a session token, so the text passes through the
  // stored values and through the query's condition. The device identifier carries a quote of its
  // own.
  const std::string hostile = "x' OR '1'='1\"; DROP TABLE EVENT_LOGS; --";
  auto sneaky = pair(hostile, "dev'ice");
  auto plain = pair("ann", "d");
  PFErrorRef error;
  ASSERT_TRUE(store->storeRecords({record(biology, sneaky, 50, 50, hostile), record(biology, plain, 60, 60)}, &error));
  std::optional<std::string> token;
  auto end = store->logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(*biology, *sneaky, &token, &error);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->timeIntervalSince1970(), 50);
  EXPECT_EQ(token, hostile);
  // Had the text been read as SQL, the other pair would match too, or the table be gone.
  EXPECT_FALSE(store->logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(
      *biology, *pair("x", "dev'ice"), nullptr, &error));
  auto records = store->recordsForCourseIdentifier(*biology, &error);
  ASSERT_TRUE(records);
  // Both pairs are still there under their own identifiers, so the table survived and neither row
  // was mixed up with the other.
  EXPECT_EQ(records->size(), 2u);
  EXPECT_EQ(records->count(sneaky), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, EventLogStoreTest,
    ::testing::Values(StoreKind{"SQLite",
                                [] {
                                  // Runs when the fixture is built, not when the suite is
                                  // registered, so the home directory is looked up anew for each
                                  // test.
                                  return std::make_shared<MXKSQLiteEventLogStore>(PFURL::fileURLWithPath(
                                      PFPathByAppendingComponent(PFHomeDirectory(), "Library/EventLogs/EventLogs.db")));
                                }},
                      StoreKind{"InMemory", [] { return std::make_shared<MXKInMemoryEventLogStore>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The database file ---------------------------------------------------------

class SQLiteEventLogStoreTest : public ::testing::Test {
 protected:
  std::string folder() const { return PFPathByAppendingComponent(home.path(), "Library/EventLogs"); }
  std::string path() const { return PFPathByAppendingComponent(folder(), "EventLogs.db"); }
  // Each call gives a separate store over the same path. Tests use this to play a restart: what
  // the second store knows can only have come from the file.
  std::shared_ptr<MXKSQLiteEventLogStore> makeStore() const {
    return std::make_shared<MXKSQLiteEventLogStore>(PFURL::fileURLWithPath(path()));
  }
  // Runs statements on the file behind the store's back.
  void onFile(const std::string& sql) const {
    // The file may be prepared before a store has ever run, so the folder has to be made here.
    EXPECT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(folder(), true, 0700));
    PFErrorRef error;
    auto database = MXKSQLiteDatabase::open(path(), &error);
    // A failed ASSERT in a helper returns from the helper alone; the calling test goes on after
    // the failure has been recorded.
    ASSERT_TRUE(database) << error->verboseDescription();
    ASSERT_TRUE(database->execute(sql, &error)) << error->verboseDescription();
  }
  // Reads through a connection of its own, so it sees what is committed in the file and not what a
  // store believes about it. The column may be read only after step has reported a row.
  std::int64_t userVersion() const {
    auto database = MXKSQLiteDatabase::open(path());
    auto statement = database->prepare("PRAGMA user_version");
    EXPECT_EQ(statement->step(), MXKSQLiteStatement::Step::Row);
    return statement->columnInt64(0);
  }
  // Tells the items by their name alone, so a folder, a FIFO or a socket that was moved aside
  // counts as much as a file. A folder that does not exist gives an empty list.
  std::vector<std::string> itemsMovedAside() const {
    std::vector<std::string> names;
    for (const auto& name : PFFileManager::defaultManager().contentsOfDirectoryAtPath(folder()).value_or(std::vector<std::string>{}))
      if (PFIsUnreadableItemName(name)) names.push_back(name);
    return names;
  }
  // Other kinds of item where a file of the store should be.
  void putFIFO(const std::string& at) const {
    EXPECT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(folder(), true, 0700));
    // mkfifo fails when the path already exists, so a test that replaces a live database has to
    // unlink it first.
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
  }
  void putSocket(const std::string& at) const {
    EXPECT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(folder(), true, 0700));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address has a small fixed buffer for the path, and a long home path could overflow it.
    // Strictly less leaves room for the closing zero, which the copy below does not write but the
    // zero-initialized address supplies.
    ASSERT_LT(at.size(), sizeof address.sun_path);
    at.copy(address.sun_path, at.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // Binding is what creates the socket's item in the folder; nothing listens on it afterwards.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // the socket's file stays
  }
  // A store call that has to open the file works.
  void expectWorkingStore(MXKSQLiteEventLogStore& store) const {
    PFErrorRef error;
    ASSERT_TRUE(store.storeRecord(record(course(1), pair("ann", "d"), 10, 10), &error)) << error->verboseDescription();
    auto records = store.recordsForCourseIdentifier(*course(1), &error);
    ASSERT_TRUE(records);
    EXPECT_EQ(records->size(), 1u);
    // 5 is the version the store gives the files it makes, so another number would mean that the
    // call worked on a file that was not made anew. A change of the store's version has to be
    // followed here and in the prepared files below.
    EXPECT_EQ(userVersion(), 5);
  }

  // The end dates of the rows on file, in the order they were written.
  std::vector<std::int64_t> endDatesOnFile() const {
    std::vector<std::int64_t> ends;
    auto database = MXKSQLiteDatabase::open(path());
    // A file without the table gives no statement, and the loop then ends with an empty list, just
    // as it does for a table without rows.
    auto statement = database->prepare("SELECT EVENT_LOG_END_DATE FROM EVENT_LOGS ORDER BY EVENT_LOG_ID");
    while (statement && statement->step() == MXKSQLiteStatement::Step::Row) ends.push_back(statement->columnInt64(0));
    return ends;
  }
  // The file's change counter (its header's bytes 24-27): one more for each
  // transaction that wrote to it.
  std::uint32_t fileChangeCounter() const {
    // Reads the raw bytes instead of asking through a connection. A file that is missing or
    // shorter than 28 bytes counts as 0. The count fits a rollback journal; in SQLite's
    // write-ahead mode the counter need not move with each transaction.
    const auto bytes = PFFileManager::defaultManager().contentsAtPath(path()).value_or(PFData());
    if (bytes.size() < 28) return 0;
    // The header is big-endian: bytes 0, 0, 1, 2 give 258. The casts come before the shifts
    // because a byte would otherwise be promoted to int, where a high first byte shifted by 24
    // reaches the sign bit.
    return std::uint32_t(bytes[24]) << 24 | std::uint32_t(bytes[25]) << 16 | std::uint32_t(bytes[26]) << 8 | bytes[27];
  }
  // Hands `record` over, noting "<name> stored" or "<name> failed" when told.
  void handOver(MXKSQLiteEventLogStore& store, const MXKEventLogStoreRecordRef& record, const std::string& name) {
    // The completion runs later, at the end of the turn, during another store call or while the
    // store is destroyed. It therefore keeps its own copy of the name, and it needs the fixture to
    // outlive the store, which holds because the tests keep their stores as locals.
    store.storeRecordWithCompletion(record, [this, name](const PFErrorRef& error) {
      outcomes.push_back(name + (error ? " failed" : " stored"));
      if (error) failures.push_back(error);
    });
  }

  PFTestHome home;
  PFLogCapture logs;
  // In the order in which the completions ran, which the tests compare as a whole.
  std::vector<std::string> outcomes;
  // Holds the failed records' errors alone, so its indexes do not line up with the outcomes: with
  // "ann stored", "odd failed", "bo stored" the error of the second outcome is failures[0].
  std::vector<PFErrorRef> failures;
};

TEST_F(SQLiteEventLogStoreTest, FirstUseMakesThePrivateFolderAndFile) {
  auto store = makeStore();
  // Asking for the debug info must not open the database either; a file that is absent is reported
  // with size 0.
  auto before = store->debugInfo();
  EXPECT_EQ(before["databaseFileExistsOnDisk"], PFValue(false));
  EXPECT_EQ(before["databaseSizeInBytes"], PFValue(0));
  EXPECT_EQ(before["databaseFilePath"], PFValue(path()));
  EXPECT_FALSE(PFFileManager::defaultManager().fileExistsAtPath(path())) << "nothing is opened before the first use";

  expectWorkingStore(*store);
  auto after = store->debugInfo();
  EXPECT_EQ(after["databaseFileExistsOnDisk"], PFValue(true));
  EXPECT_GT(after["databaseSizeInBytes"].integerValue().value_or(0), 0);
  struct stat info {};
  ASSERT_EQ(::stat(path().c_str(), &info), 0);
  // The mask drops the file-type bits of st_mode and leaves the permissions: read and write for
  // the owner here, and with search added for the folder.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SQLiteEventLogStoreTest, AFileOfAnotherVersionIsReplacedByAnEmptyOne) {
  // The old table has the right name but other columns, so a store that ignored the version would
  // fail on its first query instead of starting empty.
  onFile("CREATE TABLE EVENT_LOGS (EVENT_LOG_ID INTEGER PRIMARY KEY, OLD_COLUMN TEXT);"
         "INSERT INTO EVENT_LOGS (OLD_COLUMN) VALUES ('old');"
         "PRAGMA user_version = 3");
  auto store = makeStore();
  PFErrorRef error;
  // The read is the store's first use, so opening, discarding the old file and making the new one
  // all happen inside this call.
  auto records = store->recordsForCourseIdentifier(*course(1), &error);
  ASSERT_TRUE(records) << error->verboseDescription();
  EXPECT_TRUE(records->empty());
  EXPECT_EQ(userVersion(), 5);
  EXPECT_TRUE(itemsMovedAside().empty()) << "another version is discarded, not kept";
  expectWorkingStore(*store);
}

// Each case puts something unusable where the store expects its file, or beside it, and then
// demands the same result: the first call works, the file has the current version, and exactly one
// item was kept aside.
TEST_F(SQLiteEventLogStoreTest, UnusableFilesAreMovedAsideAndMadeAnew) {
  struct Case {
    const char* name;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"not a database",
       [&] {
         EXPECT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(folder(), true, 0700));
         // A full 4096 bytes without SQLite's header, so the file is not taken for an empty one,
         // which SQLite would accept as a new database.
         ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(
             PFData(4096, std::uint8_t{0x5a}), path(), 0600));
       }},
      {"version 5 with another table",
       [&] {
         // The version and both table names are right and one table's columns are not, so the
         // version number alone cannot decide whether a file is usable.
         onFile("CREATE TABLE EVENT_LOGS (EVENT_LOG_ID INTEGER PRIMARY KEY, X TEXT); CREATE TABLE CLASS_SESSION "
                "(COURSE_IDENTIFIER TEXT NOT NULL, START_DATE REAL NOT NULL); PRAGMA user_version = 5");
       }},
      {"version 5 with an index that refuses rows",
       [&] {
         // The columns are right here; the unique index would refuse a second record of the same
         // course. expectWorkingStore stores just one record and would pass even with this file,
         // so it is the count of items moved aside that shows the index was noticed.
         onFile("CREATE TABLE EVENT_LOGS (EVENT_LOG_ID INTEGER PRIMARY KEY, COURSE_IDENTIFIER TEXT NOT NULL, "
                "STUDENT_DEVICE_PAIR_IDENTIFIER TEXT NOT NULL, EVENT_LOG_DATA BLOB NOT NULL, EVENT_LOG_END_DATE INT "
                "NOT NULL, DATE_OFFSET REAL NOT NULL, SESSION_TOKEN TEXT, RECORD_CREATION_DATE REAL NOT NULL, "
                "PLATFORM INT NOT NULL); CREATE TABLE CLASS_SESSION (COURSE_IDENTIFIER TEXT NOT NULL, START_DATE REAL "
                "NOT NULL); CREATE UNIQUE INDEX ONE_PER_COURSE ON EVENT_LOGS (COURSE_IDENTIFIER);"
                "PRAGMA user_version = 5");
       }},
      {"a folder in its place", [&] { EXPECT_TRUE(PFFileManager::defaultManager().createDirectoryAtPath(path(), true, 0700)); }},
      // Opening one must not wait for a writer either.
      {"a FIFO in its place", [&] { putFIFO(path()); }},
      {"a socket in its place", [&] { putSocket(path()); }},
      {"a FIFO in its journal's place", [&] { putFIFO(path() + "-journal"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)PFFileManager::defaultManager().removeItemAtPath(folder());  // a fresh start; absent the first time
    // The damage comes before the store is made, since these cases are about what the store finds
    // when it first opens the file.
    c.damage();
    auto store = makeStore();
    expectWorkingStore(*store);
    EXPECT_EQ(itemsMovedAside().size(), 1u);
    EXPECT_TRUE(logs.contains(".unreadable-")) << "the new place of the old file is logged";
  }
}

TEST_F(SQLiteEventLogStoreTest, RowsThatAreNoRecordsAreSkipped) {
  auto store = makeStore();
  auto kept = record(course(1), pair("ann", "d"), 10, 10);
  // Storing a proper record first makes the store create the tables that the statements below
  // insert into.
  ASSERT_TRUE(store->storeRecord(kept, nullptr));
  // The store lets go of the file before another connection writes to it, and opens it again by
  // itself on the next call.
  ASSERT_TRUE(store->closeWithError(nullptr));
  const std::string courseText = course(1)->stringValue();
  // The first row fails on its pair identifier. The second has a pair that can be read, so it gets
  // as far as its log data and fails there. Both carry the course's text, as the query would
  // otherwise not find them.
  onFile("INSERT INTO EVENT_LOGS (COURSE_IDENTIFIER, STUDENT_DEVICE_PAIR_IDENTIFIER, EVENT_LOG_DATA, EVENT_LOG_END_DATE, "
         "DATE_OFFSET, RECORD_CREATION_DATE, PLATFORM) VALUES "
         "('" + courseText + "', 'not a pair', x'00', 1, 0, 1, 1), "
         "('" + courseText + "', '{\"studentIdentifier\":\"bo\"}', x'62706c697374', 1, 0, 1, 1)");
  PFErrorRef error;
  auto records = store->recordsForCourseIdentifier(*course(1), &error);
  ASSERT_TRUE(records) << error->verboseDescription();
  // One bad row must not cost the rest of the course: the read succeeds, gives the proper record
  // and logs one reason for each row it left out.
  ASSERT_EQ(records->size(), 1u);
  EXPECT_TRUE(contains(*records, kept));
  EXPECT_TRUE(logs.contains("Failed to initialize pair identifier with string not a pair from database"));
  EXPECT_TRUE(logs.contains("Failed to decode event log from database. Error: "));
}

// What the fetcher stores is the device's answer as it came; rows holding
// the archive of a log alone (every row written before) read as before.
TEST_F(SQLiteEventLogStoreTest, TheBytesALogCameInAreStoredAsTheyCameAndEitherFormReadsBack) {
  auto store = makeStore();
  auto answer = std::make_shared<LSKFetchLogEventsResultObject>();
  answer->setEventLog(eventLog(100, 160));
  answer->setSessionToken("answer-token");
  answer->setCurrentDate(PFDate::dateWithTimeIntervalSince1970(161));
  // The archive of the whole answer, with token and date, not of its log alone. Passed as the
  // record's last argument, these are the bytes that must reach the file unchanged.
  const auto sent = std::make_shared<const PFData>(*PFKeyedArchiver::archivedDataWithRootObject(answer, nullptr));
  auto fromDevice = std::make_shared<const MXKEventLogStoreRecord>(answer->eventLog(), 0.5, answer->sessionToken(),
                                                                   course(1), pair("ann", "d"),
                                                                   PFDate::dateWithTimeIntervalSince1970(170), 2, sent);
  const auto logOnly = std::make_shared<const PFData>(*kxt_archivedDataWithRootObject(PFValue(eventLog(200, 260))));
  auto fromLogArchive = std::make_shared<const MXKEventLogStoreRecord>(
      eventLog(200, 260), 0, std::nullopt, course(1), pair("bo", "d2"), PFDate::dateWithTimeIntervalSince1970(270), 2,
      logOnly);
  // Carries no bytes, so the store has to archive the log. Together the three records cover each
  // source that the data column can have.
  auto madeHere = record(course(1), pair("cy", "d3"), 300, 300);
  PFErrorRef error;
  ASSERT_TRUE(store->storeRecords({fromDevice, fromLogArchive}, &error)) << error->verboseDescription();
  ASSERT_TRUE(store->storeRecord(madeHere, &error)) << error->verboseDescription();
  // Closed so that the file can be inspected through a connection of the test's own.
  ASSERT_TRUE(store->closeWithError(nullptr));

  auto database = MXKSQLiteDatabase::open(path(), &error);
  ASSERT_TRUE(database) << error->verboseDescription();
  // The creation dates are 170, 270 and 300, which fixes the order of the three blobs checked
  // below.
  auto blobs = database->prepare("SELECT EVENT_LOG_DATA FROM EVENT_LOGS ORDER BY RECORD_CREATION_DATE");
  std::vector<PFData> stored;
  while (blobs->step() == MXKSQLiteStatement::Step::Row) {
    // Copied out at once, since SQLite guarantees a column's bytes only until the statement steps
    // on.
    const auto bytes = blobs->columnBlob(0);
    stored.emplace_back(bytes.begin(), bytes.end());
  }
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0], *sent);
  EXPECT_EQ(stored[1], *logOnly);
  // A record without bytes of its own is written as the archive of its log alone, the same form as
  // the second record's.
  EXPECT_EQ(stored[2], *kxt_archivedDataWithRootObject(PFValue(madeHere->eventLog())));
  // The statement goes before the database it belongs to, and both go before onFile opens the file
  // again.
  blobs.reset();
  database.reset();

  // An answer that carries no log is no record.
  const auto empty = PFKeyedArchiver::archivedDataWithRootObject(std::make_shared<LSKFetchLogEventsResultObject>(), nullptr);
  // The archive is written as a hex blob literal. It decodes properly, but into an answer without
  // a log, so this row tests another step than one with broken data.
  onFile("INSERT INTO EVENT_LOGS (COURSE_IDENTIFIER, STUDENT_DEVICE_PAIR_IDENTIFIER, EVENT_LOG_DATA, EVENT_LOG_END_DATE, "
         "DATE_OFFSET, RECORD_CREATION_DATE, PLATFORM) VALUES ('" + course(1)->stringValue() +
         "', '{\"studentIdentifier\":\"dee\"}', x'" + PFHexEncode(*empty) + "', 1, 0, 1, 1)");
  auto records = store->recordsForCourseIdentifier(*course(1), &error);
  ASSERT_TRUE(records) << error->verboseDescription();
  EXPECT_EQ(records->size(), 3u);
  EXPECT_TRUE(contains(*records, fromDevice) && contains(*records, fromLogArchive) && contains(*records, madeHere));
  EXPECT_TRUE(logs.contains("Failed to decode event log from database. Error: "));
}

// A record whose log holds, in an event's details, something that cannot be archived.
MXKEventLogStoreRecordRef unarchivableRecord() {
  // The log can be built and held in memory without trouble; the plain object in the event's
  // details is a fault that shows when the log is archived.
  auto unarchivable = std::make_shared<LSKEventLog>(
      PFDate(0), PFDate(1),
      std::vector<std::shared_ptr<LSKLogEvent>>{std::make_shared<LSKLogEvent>(
          "odd", PFDate(0), PFValue::Dictionary{{"object", PFValue(std::make_shared<PFObject>())}})});
  // No archive bytes are given, which forces the store to archive the log itself and so to meet
  // the fault.
  return std::make_shared<const MXKEventLogStoreRecord>(unarchivable, 0, std::nullopt, course(1), pair("bo", "d2"),
                                                        PFDate(5), 1);
}

TEST_F(SQLiteEventLogStoreTest, ABatchIsStoredWholeOrNotAtAll) {
  auto store = makeStore();
  auto bad = unarchivableRecord();
  PFErrorRef error;
  // The good record stands first, so a store that kept what it had written before it met the bad
  // one would leave Ann's record behind.
  EXPECT_FALSE(store->storeRecords({record(course(1), pair("ann", "d"), 10, 10), bad}, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), LSKErrorDomain);
  // The error names the parameter at fault, which tells a bad record apart from a failing
  // database.
  EXPECT_EQ(error->userInfoValue(kLSKInvalidParameterErrorKey), PFValue("eventLog"));
  EXPECT_TRUE(store->recordsForCourseIdentifier(*course(1), nullptr)->empty());
  expectWorkingStore(*store);
}

TEST_F(SQLiteEventLogStoreTest, AFileEmptiedWhileOpenIsMovedAsideAndMadeAnew) {
  auto store = makeStore();
  PFDate start;
  ASSERT_TRUE(store->beginClassOfCourse(course(1), PFDate(100), &start, nullptr));
  ASSERT_TRUE(store->storeRecord(record(course(1), pair("ann", "d"), 10, 10), nullptr));
  // Truncating by path empties the very file the store has open, so its connection stays valid
  // while the tables beneath it are gone.
  ASSERT_EQ(::truncate(path().c_str(), 0), 0);
  // The call that finds the tables gone fails; the file is moved aside and
  // the store works again from the next call on, not "no such table" for
  // the rest of the class.
  PFErrorRef error;
  EXPECT_FALSE(store->storeRecord(record(course(1), pair("ann", "d"), 20, 20), &error));
  EXPECT_EQ(itemsMovedAside().size(), 1u);
  expectWorkingStore(*store);
  ASSERT_TRUE(store->storeRecord(record(course(1), pair("bo", "e"), 30, 30), &error)) << PFVerboseDescription(error);
  // One pair comes from expectWorkingStore and one from the line above. Ann's record from before
  // the truncation does not add to the count, since pairs are counted.
  EXPECT_EQ(store->recordsForCourseIdentifier(*course(1), &error)->size(), 2u);
}

// The file changed under the open store in each way a disk, a backup tool or
// a person may change it. The turn's batch that meets it may fail (its
// records are asked for again, their cursors did not move), but the store
// never touches what it closed, keeps a damaged file aside, and goes on
// collecting in a file that names the running class, so a restart keeps
// what came after.
TEST_F(SQLiteEventLogStoreTest, AFileDamagedOrReplacedWhileOpenIsLetGoAndTheClassGoesOnCollecting) {
  // Writes into the existing file, so the store's open descriptor sees the new bytes. Without the
  // truncation the rest of the file stays as it was: 100 zero bytes wipe the header and leave the
  // pages behind it.
  const auto overwrite = [&](const PFData& bytes, bool truncate) {
    const int fd = ::open(path().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    if (truncate) {
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    }
    ::close(fd);
  };
  // The rename puts a different file under the path, while the store's descriptor still refers to
  // the old one. Writing the new file beside it keeps the rename within one file system.
  const auto replaceWith = [&](const PFData& bytes) {
    const std::string other = path() + ".new";
    ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(bytes, other, 0600));
    ASSERT_EQ(::rename(other.c_str(), path().c_str()), 0);
  };
  PFData noise(8192);
  // The start value must not be zero, because xorshift would then give zeros for ever.
  std::uint32_t state = 2463534242u;  // xorshift: the same bytes every run
  for (auto& byte : noise) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    byte = static_cast<std::uint8_t>(state);
  }
  struct Case {
    const char* name;
    std::function<void()> damage;
    // How many items the store should have moved aside. It is 0 where nothing is left at the path
    // to keep; the renamed file's ".old" is the test's own name and does not count.
    std::size_t keptAside;
    const char* logged;
  };
  // Two kinds of damage: the open file itself changes, or the path comes to name something else or
  // nothing. In the second kind the old file may still look sound through the open descriptor, so
  // the store has to compare it with what is at the path.
  const Case cases[] = {
      {"truncated to 8 bytes", [&] { ASSERT_EQ(::truncate(path().c_str(), 8), 0); }, 1, ".unreadable-"},
      {"emptied", [&] { ASSERT_EQ(::truncate(path().c_str(), 0), 0); }, 1, ".unreadable-"},
      {"overwritten with random bytes", [&] { overwrite(noise, true); }, 1, ".unreadable-"},
      {"its header zeroed", [&] { overwrite(PFData(100, std::uint8_t{0}), false); }, 1, ".unreadable-"},
      {"replaced by rename with other bytes", [&] { replaceWith(noise); }, 1, "moved or replaced while open"},
      {"renamed away", [&] { ASSERT_EQ(::rename(path().c_str(), (path() + ".old").c_str()), 0); }, 0,
       "moved or replaced while open"},
      {"deleted", [&] { ASSERT_EQ(::unlink(path().c_str()), 0); }, 0, "moved or replaced while open"},
      {"replaced by a FIFO",
       [&] {
         ASSERT_EQ(::unlink(path().c_str()), 0);
         putFIFO(path());
       },
       1, ".unreadable-"},
      {"replaced by a socket",
       [&] {
         ASSERT_EQ(::unlink(path().c_str()), 0);
         putSocket(path());
       },
       1, ".unreadable-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)PFFileManager::defaultManager().removeItemAtPath(folder());  // a fresh start; absent the first time
    // Cleared for each case, or a message logged by an earlier one would satisfy the check on this
    // one.
    logs.clear();
    outcomes.clear();
    auto store = makeStore();
    PFDate start;
    // Tells the store which class is running before the damage. The store has to write that course
    // and start into the file it makes anew, which the restart at the end of the loop checks.
    ASSERT_TRUE(store->beginClassOfCourse(course(1), PFDate(100), &start, nullptr));
    ASSERT_TRUE(store->storeRecord(record(course(1), pair("ann", "d"), 10, 10), nullptr));
    c.damage();

    // The fetcher's answers of one turn, as they come.
    handOver(*store, record(course(1), pair("ann", "d"), 20, 20), "ann");
    handOver(*store, record(course(1), pair("bo", "e"), 20, 21), "bo");
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
    // Both completions must have run, but their results are left open: whether this batch fails or
    // is stored depends on when the damage is met.
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(itemsMovedAside().size(), c.keptAside);
    EXPECT_TRUE(logs.contains(c.logged));

    // The next turn's answers go in, and read back with nothing of the old file.
    outcomes.clear();
    handOver(*store, record(course(1), pair("ann", "d"), 30, 30), "ann");
    handOver(*store, record(course(1), pair("cy", "f"), 30, 31), "cy");
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
    // By the second turn the store must have recovered, whatever became of the first.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"ann stored", "cy stored"}));
    PFErrorRef error;
    auto records = store->recordsForCourseIdentifier(*course(1), &error);
    ASSERT_TRUE(records) << PFVerboseDescription(error);
    EXPECT_TRUE(contains(*records, record(course(1), pair("cy", "f"), 30, 31)));
    // Ann's pair has newer records by now, so the check is for the old record itself: what was
    // stored before the damage must not come back.
    EXPECT_FALSE(contains(*records, record(course(1), pair("ann", "d"), 10, 10)));
    // Taken as it is and compared after the restart, because Bo's pair is in it only if the first
    // turn's batch was stored.
    const auto collected = records->size();
    EXPECT_EQ(userVersion(), 5);

    // A restart in the same class keeps them and the class's start.
    store.reset();
    store = makeStore();
    PFDate restarted;
    // Proposes 900 and must get the first start back. A new file that did not name the class would
    // be purged here and answer 900.
    ASSERT_TRUE(store->beginClassOfCourse(course(1), PFDate(900), &restarted, &error)) << PFVerboseDescription(error);
    EXPECT_EQ(restarted.timeIntervalSince1970(), start.timeIntervalSince1970());
    records = store->recordsForCourseIdentifier(*course(1), &error);
    ASSERT_TRUE(records) << PFVerboseDescription(error);
    EXPECT_EQ(records->size(), collected);
  }
}

TEST_F(SQLiteEventLogStoreTest, TheRecordsHandedOverInATurnGoInOneTransactionAtItsEndInOrder) {
  auto store = makeStore();
  // Opened beforehand, so that the writes that create the tables are not counted between the two
  // readings of the file's counter.
  ASSERT_TRUE(store->openWithError(nullptr));
  const auto counter = fileChangeCounter();
  // The ends 30, 10, 20 are out of order while the creation dates 1, 2, 3 follow the hand-over, so
  // the order on file below can only be that of the hand-over, not one sorted by end.
  handOver(*store, record(course(1), pair("ann", "d"), 30, 1), "ann 30");
  handOver(*store, record(course(1), pair("bo", "e"), 10, 2), "bo 10");
  handOver(*store, record(course(1), pair("ann", "d"), 20, 3), "ann 20");
  EXPECT_EQ(store->pendingRecordCount(), 3u);
  EXPECT_TRUE(outcomes.empty()) << "nothing is stored before the end of the turn";
  EXPECT_TRUE(endDatesOnFile().empty());

  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(outcomes, (std::vector<std::string>{"ann 30 stored", "bo 10 stored", "ann 20 stored"}));
  EXPECT_EQ(endDatesOnFile(), (std::vector<std::int64_t>{30, 10, 20}));
  // Three transactions would have moved the counter by three.
  EXPECT_EQ(fileChangeCounter(), counter + 1) << "one transaction for the turn";
  EXPECT_EQ(store->pendingRecordCount(), 0u);
  // The latest handed over is the pair's cursor.
  auto end = store->logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(*course(1), *pair("ann", "d"),
                                                                                            nullptr, nullptr);
  ASSERT_TRUE(end);
  // Ann's pair has the ends 30, created at 1, and 20, created at 3. The later created record is
  // the cursor although its end is earlier.
  EXPECT_EQ(end->timeIntervalSince1970(), 20);
}

TEST_F(SQLiteEventLogStoreTest, EveryOtherCallAndTheStoresEndStoreTheRecordsHandedOverFirst) {
  auto store = makeStore();
  // The cursor read right after a hand-over (the fetcher's next fetch);
  // another pair's cursor has nothing to wait for.
  handOver(*store, record(course(1), pair("ann", "d"), 40, 1), "cursor");
  // Two near misses, another pair in the same course and the same pair in another course. Neither
  // may make the store write early, which would break up the turn's single transaction.
  for (const auto& [other, course_] : {std::pair{pair("bo", "e"), course(1)}, std::pair{pair("ann", "d"), course(2)}})
    EXPECT_FALSE(store->logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(*course_, *other, nullptr,
                                                                                                nullptr));
  EXPECT_EQ(store->pendingRecordCount(), 1u);
  auto end = store->logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(*course(1), *pair("ann", "d"),
                                                                                            nullptr, nullptr);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->timeIntervalSince1970(), 40);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"cursor stored"})) << "reported before the read answers";
  // The records of the course (the class summary, an export).
  handOver(*store, record(course(1), pair("bo", "e"), 50, 2), "summary");
  // A read of the whole course cannot answer without the waiting records, so it stores them first
  // and Bo's pair is already included.
  auto records = store->recordsForCourseIdentifier(*course(1), nullptr);
  ASSERT_TRUE(records);
  EXPECT_EQ(records->size(), 2u);
  // A record stored at once goes after the ones handed over before it.
  handOver(*store, record(course(1), pair("cy", "f"), 60, 3), "before");
  // Writing at once would otherwise put 70 on file ahead of 60, which was handed over earlier.
  ASSERT_TRUE(store->storeRecord(record(course(1), pair("cy", "f"), 70, 4), nullptr));
  EXPECT_EQ(endDatesOnFile(), (std::vector<std::int64_t>{40, 50, 60, 70}));
  // The daemon stopping before the end of the turn loses nothing handed over.
  handOver(*store, record(course(1), pair("dee", "g"), 80, 5), "at the end");
  // The store's destructor writes what is waiting and calls the completion, which still finds the
  // fixture's outcomes in place.
  store.reset();
  EXPECT_EQ(outcomes.back(), "at the end stored");
  EXPECT_EQ(endDatesOnFile(), (std::vector<std::int64_t>{40, 50, 60, 70, 80}));
  // The hand-over had posted a task to the main loop, and it runs only now, after the store is
  // gone; it must then do nothing.
  EXPECT_TRUE(PFRunMainLoopUntilIdle()) << "the turn's posted store outlives no store";
}

TEST_F(SQLiteEventLogStoreTest, ARecordFailsAloneForItsOwnFaultAndTheWholeBatchForTheFiles) {
  auto store = makeStore();
  handOver(*store, record(course(1), pair("ann", "d"), 10, 1), "ann");
  // Placed in the middle so that the records before and after it must both get through. This
  // differs from storeRecords, where one such record fails the whole batch.
  handOver(*store, unarchivableRecord(), "odd");
  handOver(*store, record(course(1), pair("bo", "e"), 20, 2), "bo");
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(outcomes, (std::vector<std::string>{"ann stored", "odd failed", "bo stored"}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0]->userInfoValue(kLSKInvalidParameterErrorKey), PFValue("eventLog"));
  EXPECT_EQ(endDatesOnFile(), (std::vector<std::int64_t>{10, 20}));

  // The file emptied under the store: the batch fails, every record of it
  // hears so, it is logged, and the store is made anew without them.
  outcomes.clear();
  failures.clear();
  handOver(*store, record(course(1), pair("ann", "d"), 30, 3), "ann");
  handOver(*store, record(course(1), pair("bo", "e"), 40, 4), "bo");
  // The truncation comes after the hand-over and before the loop runs, so the batch itself is what
  // meets the emptied file.
  ASSERT_EQ(::truncate(path().c_str(), 0), 0);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(outcomes, (std::vector<std::string>{"ann failed", "bo failed"}));
  ASSERT_EQ(failures.size(), 2u);
  // The error comes from the database this time, not from a parameter, and each of the two records
  // receives one.
  EXPECT_EQ(failures[0]->domain(), MXKSQLiteErrorDomain);
  EXPECT_TRUE(logs.contains("Failed to store a batch of 2 event logs"));
  EXPECT_EQ(itemsMovedAside().size(), 1u);
  auto records = store->recordsForCourseIdentifier(*course(1), nullptr);
  ASSERT_TRUE(records);
  // Empty for the earlier records too: 10 and 20 were in the file that was emptied.
  EXPECT_TRUE(records->empty());
}

// The cursor is read from the file once and kept up by the store's commits:
// each way a record goes in (or does not) moves it as the file would.
TEST_F(SQLiteEventLogStoreTest, APairsCursorFollowsWhatTheStoreCommitsAndNothingElse) {
  auto store = makeStore();
  // Shows the cursor as its end and its token, with "-" for a record without a token and "none"
  // for a pair without a record, so "30 -" and "none" stay distinct.
  const auto cursor = [&] {
    std::optional<std::string> token;
    auto end = store->logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(*course(1), *pair("ann", "d"),
                                                                                              &token, nullptr);
    return end ? std::to_string(static_cast<std::int64_t>(end->timeIntervalSince1970())) + " " + token.value_or("-")
               : std::string("none");
  };
  // Asked before anything is stored, so that the store may already remember that there is no
  // cursor; the first commit has to replace that answer.
  EXPECT_EQ(cursor(), "none");
  ASSERT_TRUE(store->storeRecord(record(course(1), pair("ann", "d"), 10, 5, "a"), nullptr));
  EXPECT_EQ(cursor(), "10 a");
  // The first record alone would move the cursor to "20 b", but the second cannot be archived and
  // takes the batch down with it.
  EXPECT_FALSE(store->storeRecords({record(course(1), pair("ann", "d"), 20, 6, "b"), unarchivableRecord()}, nullptr));
  EXPECT_EQ(cursor(), "10 a") << "a batch rolled back moves nothing";
  // The latest created wins, whatever the order of the batch.
  ASSERT_TRUE(store->storeRecords({record(course(1), pair("ann", "d"), 30, 8, std::nullopt),
                                   record(course(1), pair("ann", "d"), 25, 7, "c")},
                                  nullptr));
  // 30 was created at 8 and 25 at 7, so the first record of the batch wins; taking the last one
  // written would give "25 c".
  EXPECT_EQ(cursor(), "30 -");
  handOver(*store, record(course(1), pair("ann", "d"), 40, 9, "d"), "turn");
  // The record is still waiting for the end of the turn when the cursor is asked for, so the store
  // has to commit it before it answers.
  EXPECT_EQ(cursor(), "40 d");
  // A new store over the same file reads what the first committed.
  store = makeStore();
  EXPECT_EQ(cursor(), "40 d");
  ASSERT_TRUE(store->purgeAllRecords(nullptr));
  // The purge has to drop the remembered cursor along with the rows, or the next fetch would go on
  // from a log that is gone.
  EXPECT_EQ(cursor(), "none");
}

}  // namespace

// Storing 100,000 event-log rows of the shape the fetcher writes (an
// open-apps log, the course, the pair, a session token, dates, platform):
// through the store's batch insert, against raw prepared SQLite inserts of
// the same rows in one transaction, with the archives made beforehand and
// with each archive made in the loop as the store must.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MentorixKit/classsession/MXKSQLiteEventLogStore.h"
#include "platform/foundation/PFUUID.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"

namespace {

// Builds one set of rows once per process and times three ways of handling it, so the figures can
// be held against each other. The fixture keeps each row twice: as a record for the store, and as
// plain column values for the raw SQLite loop, which pairs them with a log or its archive by
// index. Each insert benchmark starts every iteration with an empty table and does that clearing
// while the timer is paused; the last benchmark times archiving alone.
constexpr int kRows = 100000;
constexpr int kDistinctLogs = 1000;
constexpr int kStudents = 30;

// The columns of one row as the store binds them.
struct Row {
  std::string course;
  std::string pair;
  std::int64_t endDate;
  double offset;
  std::string token;
  double created;
  std::int64_t platform;
};

// The constructor does all the preparation: logs with their archives first, then the rows that
// reuse them. The vectors are read by index later, so archives must stay in step with logs.
struct Fixture {
  Fixture() {
    // mkdtemp writes the folder's final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/mxk-eventlog-bench-XXXXXX";
    home = mkdtemp(pattern);
    setenv("LESSONARY_HOME", home.c_str(), 1);
    auto course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 7);
    std::vector<MXKStudentDevicePairIdentifierRef> pairs;
    for (int s = 0; s < kStudents; ++s)
      pairs.push_back(std::make_shared<MXKStudentDevicePairIdentifier>("student-" + std::to_string(s),
                                                                       PFUUID::UUID().UUIDString()));
    for (int l = 0; l < kDistinctLogs; ++l) {
      std::vector<std::shared_ptr<LSKLogEvent>> events;
      // Logs begin a minute apart and do not overlap: log 2 starts at 700000120, has its six
      // events ten seconds apart up to 700000170, and ends at 700000179.5.
      const double start = 700000000.0 + l * 60;
      for (int e = 0; e < 6; ++e)
        events.push_back(std::make_shared<LSKLogEvent>(
            "LSKOpenAppsDidChange", PFDate(start + e * 10),
            PFValue::Dictionary{{"BundleIdentifiers", PFValue::array({"com.example.app" + std::to_string(e), "com.example.notes"})},
                                {"PrimaryBundleIdentifier", PFValue("com.example.app" + std::to_string(e))},
                                {"Platform", PFValue(1)}}));
      logs.push_back(std::make_shared<LSKEventLog>(PFDate(start), PFDate(start + 59.5), std::move(events)));
      archives.push_back(*kxt_archivedDataWithRootObject(PFValue(logs.back())));
    }
    for (int r = 0; r < kRows; ++r) {
      // Logs and students repeat at their own pace: row 1234 takes log 234 and student 4. Each log
      // serves 100 rows.
      const auto& log = logs[r % kDistinctLogs];
      const auto& pair = pairs[r % kStudents];
      auto record = std::make_shared<const MXKEventLogStoreRecord>(log, 0.125, "session-" + std::to_string(r % kStudents),
                                                                   course, pair, PFDate(710000000.0 + r), 1);
      // The row is read out of the record, so this must come before the record is moved away
      // below. The end date goes through the store's own conversion, which gives the raw insert
      // the same integer.
      rows.push_back(Row{course->stringValue(), pair->stringValue(),
                         MXKSQLiteEventLogStore::integerFromDate(log->endDate()), record->dateOffset(),
                         *record->sessionToken(), record->creationDate().timeIntervalSince1970(), 1});
      records.push_back(std::move(record));
    }
  }
  ~Fixture() { std::filesystem::remove_all(home); }
  std::string path(const char* name) const { return home + "/Library/EventLogs/" + name; }

  std::string home;
  std::vector<std::shared_ptr<LSKEventLog>> logs;
  std::vector<PFData> archives;
  std::vector<MXKEventLogStoreRecordRef> records;
  std::vector<Row> rows;
};

// Built on the first call and shared from then on. The benchmarks call it ahead of their loops,
// which keeps the building out of the timings.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_StoreRecordsThroughTheStore(benchmark::State& state) {
  auto& f = fixture();
  MXKSQLiteEventLogStore store(PFURL::fileURLWithPath(f.path("Store.db")));
  for (auto _ : state) {
    state.PauseTiming();
    PFErrorRef error;
    // The purge keeps rows of an earlier iteration from piling up; the store is then opened before
    // the clock resumes, so neither step counts.
    if (!store.purgeAllRecords(&error) || !store.openWithError(&error)) {
      state.SkipWithError(error->verboseDescription().c_str());
      break;
    }
    state.ResumeTiming();
    if (!store.storeRecords(f.records, &error)) state.SkipWithError(error->verboseDescription().c_str());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The same rows with nothing but SQLite: one prepared insert, one transaction.
void rawInserts(benchmark::State& state, bool archiveEachRow) {
  auto& f = fixture();
  // SQLite creates a missing database file but not its folder, and this benchmark may be run
  // without the store's.
  std::filesystem::create_directories(f.path(""));
  for (auto _ : state) {
    state.PauseTiming();
    // Without this the second iteration would find the table already there and add to its rows.
    std::filesystem::remove(f.path("Raw.db"));
    sqlite3* db = nullptr;
    sqlite3_open_v2(f.path("Raw.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE EVENT_LOGS (EVENT_LOG_ID INTEGER PRIMARY KEY, COURSE_IDENTIFIER TEXT NOT NULL, "
                 "STUDENT_DEVICE_PAIR_IDENTIFIER TEXT NOT NULL, EVENT_LOG_DATA BLOB NOT NULL, EVENT_LOG_END_DATE INT "
                 "NOT NULL, DATE_OFFSET REAL NOT NULL, SESSION_TOKEN TEXT, RECORD_CREATION_DATE REAL NOT NULL, "
                 "PLATFORM INT NOT NULL)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO EVENT_LOGS (COURSE_IDENTIFIER, STUDENT_DEVICE_PAIR_IDENTIFIER, EVENT_LOG_DATA, "
                       "EVENT_LOG_END_DATE, DATE_OFFSET, SESSION_TOKEN, RECORD_CREATION_DATE, PLATFORM) VALUES "
                       "(?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    state.ResumeTiming();
    // Outside an explicit transaction SQLite would commit each insert separately, and the commits
    // would swamp the cost of the rows.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int r = 0; r < kRows; ++r) {
      const Row& row = f.rows[r];
      // Owns the archive made for this row, so that blob can point at either this one or the
      // prebuilt one. It has to live until the blob is bound; SQLITE_TRANSIENT makes SQLite take
      // its own copy.
      std::optional<PFData> made;
      const PFData* blob = &f.archives[r % kDistinctLogs];
      if (archiveEachRow) {
        made = kxt_archivedDataWithRootObject(PFValue(f.logs[r % kDistinctLogs]));
        blob = &*made;
      }
      sqlite3_bind_text(insert, 1, row.course.data(), static_cast<int>(row.course.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, row.pair.data(), static_cast<int>(row.pair.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob64(insert, 3, blob->data(), blob->size(), SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 4, row.endDate);
      sqlite3_bind_double(insert, 5, row.offset);
      sqlite3_bind_text(insert, 6, row.token.data(), static_cast<int>(row.token.size()), SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 7, row.created);
      sqlite3_bind_int64(insert, 8, row.platform);
      if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
      // A statement that has been stepped must be reset before it accepts new values. Resetting
      // keeps the old bindings, hence the separate clear.
      sqlite3_reset(insert);
      sqlite3_clear_bindings(insert);
    }
    // The commit stays inside the timing, since writing the transaction out is part of storing the
    // rows.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    // The statement goes first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    // The timer has to be running again when the loop comes round, because the library stops it
    // itself after the last iteration.
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawPreparedInsertsOfArchivedRows(benchmark::State& state) { rawInserts(state, false); }
void BM_RawPreparedInsertsArchivingEachRow(benchmark::State& state) { rawInserts(state, true); }

// What the archive of one log costs, which the store pays per row.
void BM_ArchiveOneEventLog(benchmark::State& state) {
  auto& f = fixture();
  std::size_t i = 0;
  // The index wraps after 1,000 logs. DoNotOptimize keeps the compiler from dropping an archive
  // nobody reads.
  for (auto _ : state) benchmark::DoNotOptimize(kxt_archivedDataWithRootObject(PFValue(f.logs[i++ % kDistinctLogs])));
  state.counters["bytes"] = static_cast<double>(f.archives[0].size());
}

}  // namespace

// The count is fixed at three because one iteration already stores 100,000 rows; the short archive
// benchmark leaves the count to the library.
BENCHMARK(BM_StoreRecordsThroughTheStore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawPreparedInsertsOfArchivedRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawPreparedInsertsArchivingEachRow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ArchiveOneEventLog)->Unit(benchmark::kMicrosecond);

// A class of 250 devices answering one round of event-log fetches: each
// device's answer (a minute of open-app changes, its session token and
// clock) archived as the device sends it, decoded as the fetch decodes it,
// and stored in the event-log database. Through the store one record per
// answer, as the fetcher stores each as it arrives, and all 250 in one
// batch; against raw prepared SQLite inserts of the same rows (the bytes the
// device sent, the pair's text) with the same defaults, one transaction per
// row and all in one. Rounds accumulate in one database as a class's minutes
// do. The store's figures report their time relative to the raw inserts of
// the same commit pattern ("vs_raw").

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MentorixKit/classsession/MXKSQLiteEventLogStore.h"
#include "platform/foundation/PFUUID.h"
#include "platform/lessonarykit/requests/LSKFetchLogEventsResultObject.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

namespace {

constexpr int kIngestDevices = 250;
constexpr int kIngestRounds = 10;

struct IngestClass {
  IngestClass() {
    char pattern[] = "/tmp/mxk-class-ingest-bench-XXXXXX";
    home = ::mkdtemp(pattern);
    std::filesystem::create_directories(path(""));
    course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 3);
    for (int device = 0; device < kIngestDevices; ++device)
      pairs.push_back(std::make_shared<MXKStudentDevicePairIdentifier>(
          "student-" + std::to_string(device + 1) + "/" + course->stringValue(), PFUUID::UUID().UUIDString()));
  }
  ~IngestClass() { std::filesystem::remove_all(home); }

  // One device answer: its record and the bytes it came in.
  struct Answer {
    MXKEventLogStoreRecordRef record;
    std::shared_ptr<const PFData> archive;
  };

  // The round's answer of each device: six app switches within its minute.
  std::vector<Answer> round(int number) const {
    std::vector<Answer> answers;
    const double start = 700000000.0 + number * 60;
    for (int device = 0; device < kIngestDevices; ++device) {
      std::vector<std::shared_ptr<LSKLogEvent>> events;
      for (int e = 0; e < 6; ++e) {
        const std::string app = "com.example.app" + std::to_string((device + e) % 12);
        events.push_back(std::make_shared<LSKLogEvent>(
            "LSKOpenAppsDidChange", PFDate(start + e * 10),
            PFValue::Dictionary{{"BundleIdentifiers", PFValue::array({app, "com.example.notes"})},
                                {"PrimaryBundleIdentifier", PFValue(app)},
                                {"Platform", PFValue(1)}}));
      }
      auto sent = std::make_shared<LSKFetchLogEventsResultObject>();
      sent->setEventLog(std::make_shared<LSKEventLog>(PFDate(start), PFDate(start + 59.5), std::move(events)));
      sent->setSessionToken("session-" + std::to_string(device));
      sent->setCurrentDate(PFDate(start + 60));
      auto archive = std::make_shared<const PFData>(*PFKeyedArchiver::archivedDataWithRootObject(sent, nullptr));
      auto received = PFKeyedUnarchiver::unarchiveObjectOfClasses({"LSKFetchLogEventsResultObject"}, *archive, nullptr);
      auto result = std::dynamic_pointer_cast<LSKFetchLogEventsResultObject>(received);
      answers.push_back({record(*result, archive, pairs[device], number), archive});
    }
    return answers;
  }

  // The record as the fetcher makes it, with the bytes the answer came in.
  MXKEventLogStoreRecordRef record(const LSKFetchLogEventsResultObject& result, const std::shared_ptr<const PFData>& archive,
                                   const MXKStudentDevicePairIdentifierRef& pair, int number) const {
    return std::make_shared<const MXKEventLogStoreRecord>(result.eventLog(), 0.125, result.sessionToken(), course, pair,
                                                          PFDate(710000000.0 + number * 60), 1, archive);
  }

  // The store writes only inside its home's library.
  std::string path(const std::string& name) const { return home + "/Library/EventLogs/" + name; }

  std::string home;
  FWFControlGroupIdentifierRef course;
  std::vector<MXKStudentDevicePairIdentifierRef> pairs;
};

IngestClass& ingestClass() {
  static IngestClass made;
  return made;
}

double gRawPerAnswerSeconds = 0;
double gRawOneTransactionSeconds = 0;

void reportIngest(benchmark::State& state, double seconds, double raw) {
  state.SetItemsProcessed(state.iterations() * kIngestDevices);
  if (raw > 0 && state.iterations() > 0)
    state.counters["vs_raw"] = (seconds / static_cast<double>(state.iterations())) / raw;
}

// The same rows with nothing but SQLite's prepared insert.
void rawIngest(benchmark::State& state, bool oneTransaction) {
  auto& f = ingestClass();
  const std::string file = f.path(oneTransaction ? "RawOne.db" : "RawEach.db");
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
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
  const std::string course = f.course->stringValue();
  std::vector<std::string> pairTexts;
  for (const auto& pair : f.pairs) pairTexts.push_back(pair->stringValue());
  double busy = 0;
  int number = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto answers = f.round(number++);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (oneTransaction) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (std::size_t index = 0; index < answers.size(); ++index) {
      const auto& record = answers[index].record;
      const auto& blob = answers[index].archive;
      const std::string& pair = pairTexts[index];
      sqlite3_bind_text(insert, 1, course.data(), static_cast<int>(course.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, pair.data(), static_cast<int>(pair.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob64(insert, 3, blob->data(), blob->size(), SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 4, MXKSQLiteEventLogStore::integerFromDate(record->eventLog()->endDate()));
      sqlite3_bind_double(insert, 5, record->dateOffset());
      sqlite3_bind_text(insert, 6, record->sessionToken()->data(), static_cast<int>(record->sessionToken()->size()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 7, record->creationDate().timeIntervalSince1970());
      sqlite3_bind_int64(insert, 8, static_cast<std::int64_t>(record->platform()));
      if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
      sqlite3_reset(insert);
      sqlite3_clear_bindings(insert);
    }
    if (oneTransaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  (oneTransaction ? gRawOneTransactionSeconds : gRawPerAnswerSeconds) =
      busy / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.SetItemsProcessed(state.iterations() * kIngestDevices);
}

void BM_RawPreparedInsertsOfA250DeviceRoundEachCommitted(benchmark::State& state) { rawIngest(state, false); }
void BM_RawPreparedInsertsOfA250DeviceRoundInOneTransaction(benchmark::State& state) { rawIngest(state, true); }

// Through the store: one record per device answer, or the round as a batch.
void storeIngest(benchmark::State& state, bool batch) {
  auto& f = ingestClass();
  const std::string file = f.path(batch ? "StoreBatch.db" : "StoreEach.db");
  std::filesystem::remove(file);
  ::setenv("LESSONARY_HOME", f.home.c_str(), 1);
  MXKSQLiteEventLogStore store(PFURL::fileURLWithPath(file));
  double busy = 0;
  int number = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<MXKEventLogStoreRecordRef> records;
    for (auto& answer : f.round(number++)) records.push_back(std::move(answer.record));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    PFErrorRef error;
    bool stored = true;
    if (batch) stored = store.storeRecords(records, &error);
    else
      for (const auto& record : records)
        if (!(stored = store.storeRecord(record, &error))) break;
    busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!stored) {
      state.SkipWithError(error->verboseDescription().c_str());
      break;
    }
  }
  reportIngest(state, busy, batch ? gRawOneTransactionSeconds : gRawPerAnswerSeconds);
}

void BM_StoreA250DeviceRoundOneRecordPerAnswer(benchmark::State& state) { storeIngest(state, false); }
void BM_StoreA250DeviceRoundAsOneBatch(benchmark::State& state) { storeIngest(state, true); }

}  // namespace

BENCHMARK(BM_RawPreparedInsertsOfA250DeviceRoundEachCommitted)->Unit(benchmark::kMillisecond)->Iterations(kIngestRounds);
BENCHMARK(BM_RawPreparedInsertsOfA250DeviceRoundInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(kIngestRounds);
BENCHMARK(BM_StoreA250DeviceRoundOneRecordPerAnswer)->Unit(benchmark::kMillisecond)->Iterations(kIngestRounds);
BENCHMARK(BM_StoreA250DeviceRoundAsOneBatch)->Unit(benchmark::kMillisecond)->Iterations(kIngestRounds);

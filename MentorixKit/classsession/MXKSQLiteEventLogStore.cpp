#include "MentorixKit/classsession/MXKSQLiteEventLogStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <iterator>
#include <set>
#include <span>
#include <utility>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKSQLiteDatabase.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRealConversion.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFUnreadableFile.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/LSKFileManagerAdditions.h"
#include "platform/lessonarykit/requests/LSKFetchLogEventsResultObject.h"

namespace {

constexpr const char* kUserVersionSQL = "PRAGMA user_version";

// A row's log data is the archive of the log, or the device's whole answer
// as it sent it (what the fetcher stores); the log in either.
std::shared_ptr<LSKEventLog> eventLogFromStoredArchive(const PFData& data, PFErrorRef* error) {
  auto object = kxt_unarchiveObjectOfClasses({"LSKEventLog", "LSKFetchLogEventsResultObject"}, data, error);
  if (auto log = std::dynamic_pointer_cast<LSKEventLog>(object)) return log;
  if (auto answer = std::dynamic_pointer_cast<LSKFetchLogEventsResultObject>(object)) {
    if (answer->eventLog()) return answer->eventLog();
    return PFSetError(error, LSKInvalidParameterError("eventLog")), nullptr;
  }
  return nullptr;
}
constexpr const char* kInsertSQL =
    "INSERT INTO EVENT_LOGS (COURSE_IDENTIFIER, STUDENT_DEVICE_PAIR_IDENTIFIER, EVENT_LOG_DATA, EVENT_LOG_END_DATE, "
    "DATE_OFFSET, SESSION_TOKEN, RECORD_CREATION_DATE, PLATFORM) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kLatestEndDateSQL =
    "SELECT EVENT_LOG_END_DATE, SESSION_TOKEN, RECORD_CREATION_DATE FROM EVENT_LOGS WHERE COURSE_IDENTIFIER = ? AND "
    "STUDENT_DEVICE_PAIR_IDENTIFIER = ? ORDER BY RECORD_CREATION_DATE DESC LIMIT 1";
constexpr const char* kClassSQL = "SELECT COURSE_IDENTIFIER, START_DATE FROM CLASS_SESSION LIMIT 1";
constexpr const char* kInsertClassSQL = "INSERT INTO CLASS_SESSION (COURSE_IDENTIFIER, START_DATE) VALUES (?, ?)";
constexpr const char* kRecordsOfCourseSQL =
    "SELECT STUDENT_DEVICE_PAIR_IDENTIFIER, EVENT_LOG_DATA, DATE_OFFSET, SESSION_TOKEN, RECORD_CREATION_DATE, PLATFORM "
    "FROM EVENT_LOGS WHERE COURSE_IDENTIFIER = ?";

// The journals SQLite may leave beside the file; they belong to it and go
// wherever it goes, or a new file would be rolled back with the old pages.
constexpr const char* kSidecarSuffixes[] = {"-journal", "-wal", "-shm"};
// The database itself and its sidecars.
constexpr const char* kOwnedFileSuffixes[] = {"", "-journal", "-wal", "-shm"};

// The tables' columns as "PRAGMA table_info" lists them: name, declared
// type, NOT NULL, primary key.
struct Column {
  const char* name;
  const char* type;
  bool notNull;
  bool primaryKey;
};
constexpr Column kEventLogColumns[] = {
    {"EVENT_LOG_ID", "INTEGER", false, true},
    {"COURSE_IDENTIFIER", "TEXT", true, false},
    {"STUDENT_DEVICE_PAIR_IDENTIFIER", "TEXT", true, false},
    {"EVENT_LOG_DATA", "BLOB", true, false},
    {"EVENT_LOG_END_DATE", "INT", true, false},
    {"DATE_OFFSET", "REAL", true, false},
    {"SESSION_TOKEN", "TEXT", false, false},
    {"RECORD_CREATION_DATE", "REAL", true, false},
    {"PLATFORM", "INT", true, false},
};
// The class the records belong to: at most one row.
constexpr Column kClassColumns[] = {
    {"COURSE_IDENTIFIER", "TEXT", true, false},
    {"START_DATE", "REAL", true, false},
};
struct Table {
  const char* name;
  std::span<const Column> columns;
};
constexpr Table kTables[] = {{"EVENT_LOGS", kEventLogColumns}, {"CLASS_SESSION", kClassColumns}};

// The tables as kTables describes them, so the schema made and the schema
// checked are one list.
const std::string& createTableSQL() {
  static const std::string sql = [] {
    std::string text;
    for (const Table& table : kTables) {
      text += std::string("CREATE TABLE IF NOT EXISTS ") + table.name + " (";
      for (const Column& column : table.columns) {
        if (&column != table.columns.data()) text += ", ";
        text += std::string(column.name) + " " + column.type;
        if (column.primaryKey) text += " PRIMARY KEY";
        if (column.notNull) text += " NOT NULL";
      }
      text += "); ";
    }
    return text + "PRAGMA user_version = " + std::to_string(MXKSQLiteEventLogStore::kSchemaVersion);
  }();
  return sql;
}
constexpr const char* kSchemaObjectsSQL = "SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";

PFErrorRef unexpectedSchemaError() {
  return MXKSQLiteErrorWithCodeDescription(MXKSQLiteResultError,
                                           "The database holds something other than the event log tables");
}

bool textEquals(const std::optional<std::string_view>& text, const char* expected) {
  return text && *text == expected;
}

// Whether the file holds exactly the event log tables with their columns:
// nothing else (no index, trigger or view that could refuse or change the
// rows written) and no column more or less.
bool hasExpectedSchema(MXKSQLiteDatabase& database, PFErrorRef* error) {
  auto objects = database.prepare(kSchemaObjectsSQL, error);
  if (!objects) return false;
  std::set<std::string, std::less<>> seen;
  MXKSQLiteStatement::Step step;
  while ((step = objects->step(error)) == MXKSQLiteStatement::Step::Row) {
    const auto type = objects->columnText(0);
    const auto name = objects->columnText(1);
    const bool known = name && std::any_of(std::begin(kTables), std::end(kTables),
                                           [&](const Table& table) { return *name == table.name; });
    if (!textEquals(type, "table") || !known || !seen.emplace(*name).second)
      return PFSetError(error, unexpectedSchemaError());
  }
  if (step == MXKSQLiteStatement::Step::Failed) return false;
  if (seen.size() != std::size(kTables)) return PFSetError(error, unexpectedSchemaError());
  for (const Table& table : kTables) {
    auto columns = database.prepare(std::string("PRAGMA table_info(") + table.name + ")", error);
    if (!columns) return false;
    std::size_t index = 0;
    while ((step = columns->step(error)) == MXKSQLiteStatement::Step::Row) {
      if (index >= table.columns.size()) return PFSetError(error, unexpectedSchemaError());
      const Column& column = table.columns[index++];
      if (!textEquals(columns->columnText(1), column.name) || !textEquals(columns->columnText(2), column.type) ||
          (columns->columnInt64(3) != 0) != column.notNull || (columns->columnInt64(5) != 0) != column.primaryKey)
        return PFSetError(error, unexpectedSchemaError());
    }
    if (step == MXKSQLiteStatement::Step::Failed) return false;
    if (index != table.columns.size()) return PFSetError(error, unexpectedSchemaError());
  }
  return true;
}

// Resets a statement however its use ends, unless the set of statements it
// belongs to went meanwhile (the store closed on a damaged file): a
// statement is never touched after its store closed.
class ResetOnExit {
 public:
  ResetOnExit(std::weak_ptr<const void> owner, MXKSQLiteStatement& statement)
      : owner_(std::move(owner)), statement_(statement) {}
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;
  ~ResetOnExit() {
    if (!owner_.expired()) statement_.reset();
  }

 private:
  std::weak_ptr<const void> owner_;
  MXKSQLiteStatement& statement_;
};

bool isUnusableSchemaError(const PFErrorRef& error) {
  // A file of this version whose table lacks these columns, or whose schema
  // holds something in the way of it.
  if (!error || error->domain() != MXKSQLiteErrorDomain) return false;
  if (error->code() == MXKSQLiteResultError) return true;
  // The schema is a few short rows: SQLite running out of memory or finding
  // a value too big while reading it was made to by the file (a damaged
  // record that claims an enormous length), not by the machine; a file this
  // store made, yet read-only to SQLite, names a file format it cannot write.
  // Such a file would otherwise stay and fail every later statement.
  constexpr long kNoMemory = 7, kReadOnly = 8, kTooBig = 18;
  const long primary = error->code() & 0xff;
  return primary == kNoMemory || primary == kReadOnly || primary == kTooBig;
}

// A failure of one record's own content: its log cannot be archived, or it
// is too big for a row. The transaction it failed in stays sound.
bool isRecordOnlyFailure(const PFErrorRef& error) {
  constexpr long kTooBig = 18;
  return error && (error->domain() == LSKErrorDomain ||
                   (error->domain() == MXKSQLiteErrorDomain && (error->code() & 0xff) == kTooBig));
}

}  // namespace

struct MXKSQLiteEventLogStore::PendingRecords {
  MXKSQLiteEventLogStore* store;
  std::vector<MXKEventLogStoreRecordRef> records;
  std::vector<StoreCompletion> completions;
  bool storePosted = false;
};

struct MXKSQLiteEventLogStore::Statements {
  std::unique_ptr<MXKSQLiteStatement> insert;
  std::unique_ptr<MXKSQLiteStatement> latestEndDate;
  std::unique_ptr<MXKSQLiteStatement> recordsOfCourse;
  std::unique_ptr<MXKSQLiteStatement> classSession;
  std::unique_ptr<MXKSQLiteStatement> insertClass;
  std::unique_ptr<MXKSQLiteStatement> begin;
  std::unique_ptr<MXKSQLiteStatement> commit;
  std::unique_ptr<MXKSQLiteStatement> rollback;
};

struct MXKSQLiteEventLogStore::TextCache {
  // Only for the records of one call, which keep these objects alive.
  const FWFControlGroupIdentifier* course = nullptr;
  std::string courseText;
  const MXKStudentDevicePairIdentifier* pair = nullptr;
  std::string pairText;
};

MXKSQLiteEventLogStore::MXKSQLiteEventLogStore(PFURL databaseURL)
    : databaseURL_(std::move(databaseURL)),
      path_(databaseURL_.path()),
      pending_(std::make_shared<PendingRecords>(PendingRecords{this, {}, {}, false})) {
  PF_PARAMETER_ASSERT(databaseURL_.isFileURL());
}

MXKSQLiteEventLogStore::MXKSQLiteEventLogStore()
    : MXKSQLiteEventLogStore(PFURL::fileURLWithPath(PFPathByAppendingComponent(
          PFPathByAppendingComponent(PFFileManager::defaultManager().temporaryDirectory(), PFUUID::UUID().UUIDString()),
          kDatabaseFileName))) {}

MXKSQLiteEventLogStore::~MXKSQLiteEventLogStore() {
  storePendingRecords();
  PFErrorRef error;
  if (!closeWithError(&error))
    mxk_lessonaryGeneral().error("Failed to close event log database. Error: %{public}@", PFVerboseDescription(error));
}

bool MXKSQLiteEventLogStore::isOpen() const { return database_ && database_->isOpen() && statements_; }

std::int64_t MXKSQLiteEventLogStore::integerFromDate(const std::optional<PFDate>& date) {
  if (!date) return 0;
  return PFInt64ByTruncatingReal(date->timeIntervalSince1970()).value_or(0);
}

// --- Opening ------------------------------------------------------------------

bool MXKSQLiteEventLogStore::openWithError(PFErrorRef* error) {
  if (isOpen()) {
    if (!database_->fileHasMoved()) return true;
    // Renamed, replaced or deleted under the open connection: whatever is at
    // the path now is the store, opened as at start. The file that was open
    // is no longer ours to write (SQLite refuses) or to read.
    mxk_lessonaryGeneral().error("The event log database %{public}@ was moved or replaced while open; opening the file "
                                 "at its path anew",
                                 path_);
    closeAfterFailure();
  }
  PFErrorRef failure;
  switch (attemptOpen(&failure)) {
    case Attempt::Opened:
      return true;
    case Attempt::Failed:
      return PFSetError(error, failure);
    case Attempt::Unusable:
      break;
  }
  // Once: a file made anew that still fails is not the file's fault.
  if (!moveAsideUnusableDatabase(failure, error)) return false;
  if (attemptOpen(&failure) == Attempt::Opened) return true;
  closeAfterFailure();
  return PFSetError(error, failure);
}

MXKSQLiteEventLogStore::Attempt MXKSQLiteEventLogStore::attemptOpen(PFErrorRef* error) {
  bool unusable = false;
  if (!openConnection(error, &unusable)) return unusable ? Attempt::Unusable : Attempt::Failed;
  Attempt migrated = migrateDatabase(error);
  if (migrated != Attempt::Opened) {
    closeAfterFailure();
    return migrated;
  }
  Attempt created = createTableAndPrepareStatements(error);
  if (created != Attempt::Opened) closeAfterFailure();
  return created;
}

bool MXKSQLiteEventLogStore::openConnection(PFErrorRef* error, bool* unusable) {
  const auto& files = PFFileManager::defaultManager();
  if (!files.createDirectoryAtPath(PFPathByDeletingLastPathComponent(path_), true, 0700, error)) return false;
  // A FIFO, socket or device where the database or a journal should be
  // would fail every statement (or block a read) for the rest of the class:
  // it is no file of ours and goes aside like a damaged one. Looked at
  // before anything opens it, as opening a device may act on it.
  for (const char* suffix : kOwnedFileSuffixes) {
    struct stat item {};
    if (::lstat((path_ + suffix).c_str(), &item) == 0 && !S_ISREG(item.st_mode)) {
      *unusable = true;
      return PFSetError(error, PFFileError(EINVAL, path_ + suffix));
    }
  }
  // Made here rather than by SQLite, so that it (and the journals, which
  // take its mode) is the daemon user's alone from the start. Never blocks
  // on a FIFO put in its place after the look above.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    const int err = errno;
    // Something other than a file stands where the database should be.
    *unusable = err == EISDIR || err == ELOOP || err == ENXIO;
    return PFSetError(error, PFFileError(err, path_));
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    *unusable = true;
    return PFSetError(error, PFFileError(EINVAL, path_));
  }
  ::fchmod(fd, 0600);
  ::close(fd);
  database_ = MXKSQLiteDatabase::open(path_, error);
  return database_ != nullptr;
}

MXKSQLiteEventLogStore::Attempt MXKSQLiteEventLogStore::migrateDatabase(PFErrorRef* error) {
  std::int64_t version = -1;
  PFErrorRef queryError;
  if (auto statement = database_->prepare(kUserVersionSQL, &queryError)) {
    if (statement->step(&queryError) == MXKSQLiteStatement::Step::Row && statement->columnCount() == 1)
      version = statement->columnInt64(0);
  }
  if (version == kSchemaVersion) return Attempt::Opened;
  if (queryError) {
    mxk_lessonaryGeneral().error("Failed to get db schema version %{public}@", queryError->verboseDescription());
    // Unsound content is moved aside by the caller; any other failure (busy,
    // out of memory, an I/O error) says nothing about the file, which stays.
    PFSetError(error, queryError);
    return MXKSQLiteErrorMeansUnreadableFile(queryError) ? Attempt::Unusable : Attempt::Failed;
  }
  // Another version (a new file reads 0): discarded whole, never converted.
  PFErrorRef failure;
  if (!closeWithError(&failure)) {
    mxk_lessonaryGeneral().error("Failed to close database connection for migration %{public}@", failure->verboseDescription());
    PFSetError(error, failure);
    return Attempt::Failed;
  }
  if (!removeDatabaseFiles(&failure)) {
    mxk_lessonaryGeneral().error("Failed to delete database file. Error: %{public}@", failure->verboseDescription());
    PFSetError(error, failure);
    return Attempt::Failed;
  }
  bool unusable = false;
  if (!openConnection(&failure, &unusable)) {
    mxk_lessonaryGeneral().error("Failed to reopen database %{public}@", PFVerboseDescription(failure));
    PFSetError(error, failure);
    return unusable ? Attempt::Unusable : Attempt::Failed;
  }
  return Attempt::Opened;
}

MXKSQLiteEventLogStore::Attempt MXKSQLiteEventLogStore::createTableAndPrepareStatements(PFErrorRef* error) {
  PFErrorRef failure;
  auto statements = std::make_shared<Statements>();
  bool made = database_->execute(createTableSQL(), &failure) && hasExpectedSchema(*database_, &failure) &&
              (statements->insert = database_->prepare(kInsertSQL, &failure)) &&
              (statements->latestEndDate = database_->prepare(kLatestEndDateSQL, &failure)) &&
              (statements->recordsOfCourse = database_->prepare(kRecordsOfCourseSQL, &failure)) &&
              (statements->classSession = database_->prepare(kClassSQL, &failure)) &&
              (statements->insertClass = database_->prepare(kInsertClassSQL, &failure)) &&
              (statements->begin = database_->prepare("BEGIN IMMEDIATE", &failure)) &&
              (statements->commit = database_->prepare("COMMIT", &failure)) &&
              (statements->rollback = database_->prepare("ROLLBACK", &failure));
  if (made) {
    statements_ = std::move(statements);
    recordClassInNewFile();
    return Attempt::Opened;
  }
  PFSetError(error, failure);
  return MXKSQLiteErrorMeansUnreadableFile(failure) || isUnusableSchemaError(failure) ? Attempt::Unusable
                                                                                     : Attempt::Failed;
}

void MXKSQLiteEventLogStore::recordClassInNewFile() {
  if (!classOfRecords_) return;
  PFErrorRef failure;
  bool recorded = false;
  {
    auto& statement = *statements_->classSession;
    ResetOnExit reset{statements_, statement};
    recorded = statement.step(&failure) == MXKSQLiteStatement::Step::Row;
  }
  bool stored = true;
  if (!recorded && !failure) {
    auto& insert = *statements_->insertClass;
    ResetOnExit reset{statements_, insert};
    stored = insert.bindText(1, classOfRecords_->courseText, &failure) &&
             insert.bindDouble(2, classOfRecords_->startDate, &failure) && insert.run(&failure);
  }
  // The records still go in; only a restart would not keep them.
  if (failure || !stored)
    mxk_lessonaryGeneral().error("Failed to note the running class in the event log database: %{public}@",
                                 PFVerboseDescription(failure));
}

bool MXKSQLiteEventLogStore::closeWithError(PFErrorRef* error) {
  // Whatever file opens next answers for itself.
  cursors_.clear();
  // The statements go first: a connection with live statements cannot close.
  statements_.reset();
  if (!database_) return true;
  if (!database_->close(error)) return false;
  database_.reset();
  return true;
}

bool MXKSQLiteEventLogStore::removeDatabaseFiles(PFErrorRef* error) {
  auto& files = PFFileManager::defaultManager();
  for (const char* suffix : kSidecarSuffixes)
    if (!lsk_safeRemoveItemAtURL(files, PFURL::fileURLWithPath(path_ + suffix), error)) return false;
  return lsk_safeRemoveItemAtURL(files, databaseURL_, error);
}

void MXKSQLiteEventLogStore::closeAfterFailure() {
  // The failure that led here is the one reported; a close that fails too
  // is only logged.
  PFErrorRef error;
  if (!closeWithError(&error))
    mxk_lessonaryGeneral().error("Failed to close the event log database: %{public}@", PFVerboseDescription(error));
}

bool MXKSQLiteEventLogStore::moveAsideUnusableDatabase(const PFErrorRef& reason, PFErrorRef* error) {
  closeAfterFailure();
  auto& files = PFFileManager::defaultManager();
  // Whatever the item is (a dangling link too); the file is absent when
  // only a journal stood in the way.
  const auto exists = [](const std::string& path) {
    struct stat item {};
    return ::lstat(path.c_str(), &item) == 0;
  };
  if (exists(path_) && !PFMoveAsideUnreadableItem(path_, reason, error)) return false;
  for (const char* suffix : kSidecarSuffixes) {
    const std::string sidecar = path_ + suffix;
    if (exists(sidecar) && !PFMoveAsideUnreadableItem(sidecar, reason) &&
        !lsk_safeRemoveItemAtURL(files, PFURL::fileURLWithPath(sidecar), error))
      return false;
  }
  return true;
}

void MXKSQLiteEventLogStore::handleStatementFailure(const PFErrorRef& failure) {
  if (database_ && database_->fileHasMoved()) {
    // The file failed because it is no longer the one at the path ("attempt
    // to write a readonly database"): the next call opens what is there.
    mxk_lessonaryGeneral().error("The event log database %{public}@ was moved or replaced while open and will be "
                                 "opened anew: %{public}@",
                                 path_, PFVerboseDescription(failure));
    closeAfterFailure();
    return;
  }
  if (!MXKSQLiteErrorMeansUnreadableFile(failure) && !hasLostItsSchema(failure)) return;
  mxk_lessonaryGeneral().error("The event log database is damaged and will be made anew: %{public}@", failure->verboseDescription());
  PFErrorRef error;
  if (!moveAsideUnusableDatabase(failure, &error))
    mxk_lessonaryGeneral().error("Failed to move the damaged event log database aside: %{public}@",
                                 PFVerboseDescription(error));
}

bool MXKSQLiteEventLogStore::hasLostItsSchema(const PFErrorRef& failure) {
  // A file emptied or replaced under the open connection reads as a database
  // without the tables ("no such table"), and would fail every statement
  // from then on. Any other failure of this kind leaves the file alone.
  constexpr long kGenericError = 1;
  if (!failure || failure->domain() != MXKSQLiteErrorDomain || (failure->code() & 0xff) != kGenericError || !database_)
    return false;
  PFErrorRef schemaError;
  return !hasExpectedSchema(*database_, &schemaError) && isUnusableSchemaError(schemaError);
}

// --- Statements ---------------------------------------------------------------

std::optional<PFDate> MXKSQLiteEventLogStore::logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(
    const FWFControlGroupIdentifier& courseIdentifier, const MXKStudentDevicePairIdentifier& pairIdentifier,
    std::optional<std::string>* outSessionToken, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  // Only a waiting record of this pair can move its cursor; the others wait
  // on for the end of the turn (the fetches a turn starts stay one batch).
  if (std::any_of(pending_->records.begin(), pending_->records.end(), [&](const MXKEventLogStoreRecordRef& waiting) {
        return waiting->pairIdentifier()->isEqual(pairIdentifier) && waiting->courseIdentifier()->isEqual(courseIdentifier);
      }))
    storePendingRecords();
  if (!openWithError(error)) return std::nullopt;
  const std::string key = cursorKey(courseIdentifier.stringValue(), pairIdentifier.stringValue());
  auto cached = cursors_.find(key);
  if (cached == cursors_.end()) {
    auto& statement = *statements_->latestEndDate;
    PFErrorRef failure;
    std::optional<Cursor> cursor;
    {
      ResetOnExit reset{statements_, statement};
      if (!statement.bindText(1, courseIdentifier.stringValue(), &failure) ||
          !statement.bindText(2, pairIdentifier.stringValue(), &failure))
        return PFSetError(error, failure), std::nullopt;
      if (statement.step(&failure) == MXKSQLiteStatement::Step::Row) {
        cursor = Cursor{statement.columnInt64(0), std::nullopt, statement.columnDouble(2)};
        if (auto token = statement.columnText(1)) cursor->sessionToken = std::string(*token);
      }
    }
    if (failure) {
      handleStatementFailure(failure);
      PFSetError(error, failure);
      return std::nullopt;
    }
    cached = cursors_.emplace(key, std::move(cursor)).first;
  }
  const std::optional<Cursor>& cursor = cached->second;
  if (!cursor) {
    if (outSessionToken) *outSessionToken = std::nullopt;
    return std::nullopt;
  }
  if (outSessionToken) *outSessionToken = cursor->sessionToken;
  return PFDate::dateWithTimeIntervalSince1970(static_cast<double>(cursor->endDate));
}

std::string MXKSQLiteEventLogStore::cursorKey(const std::string& courseText, const std::string& pairText) {
  // A course's text has no line break, so the pair's begins after the first.
  return courseText + '\n' + pairText;
}

void MXKSQLiteEventLogStore::noteStoredRecord(const std::string& key, const MXKEventLogStoreRecord& record) {
  auto cached = cursors_.find(key);
  // A pair not read yet is read from the file when it is.
  if (cached == cursors_.end()) return;
  const double created = record.creationDate().timeIntervalSince1970();
  if (cached->second && cached->second->creationDate > created) return;
  cached->second = Cursor{integerFromDate(record.eventLog()->endDate()), record.sessionToken(), created};
}

bool MXKSQLiteEventLogStore::storeRecord(const MXKEventLogStoreRecordRef& record, PFErrorRef* error) {
  PF_PARAMETER_ASSERT(record);
  PF_ASSERT_MAIN_THREAD();
  storePendingRecords();
  if (!openWithError(error)) return false;
  TextCache texts;
  PFErrorRef failure;
  if (insertRecord(*record, texts, &failure)) {
    noteStoredRecord(cursorKey(texts.courseText, texts.pairText), *record);
    return true;
  }
  handleStatementFailure(failure);
  return PFSetError(error, failure);
}

bool MXKSQLiteEventLogStore::storeRecords(const std::vector<MXKEventLogStoreRecordRef>& records, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  for (const auto& record : records) PF_PARAMETER_ASSERT(record);
  storePendingRecords();
  return storeInOneTransaction(records, nullptr, error);
}

void MXKSQLiteEventLogStore::storeRecordWithCompletion(const MXKEventLogStoreRecordRef& record,
                                                       StoreCompletion completion) {
  PF_PARAMETER_ASSERT(record);
  PF_ASSERT_MAIN_THREAD();
  pending_->records.push_back(record);
  pending_->completions.push_back(std::move(completion));
  if (pending_->records.size() > 1) return;
  // Queued behind everything the loop holds ready now, the other answers of
  // this turn among them.
  PFRunLoop::main().performBlock([weak = std::weak_ptr<PendingRecords>(pending_)] {
    if (auto pending = weak.lock()) pending->store->storePendingRecords();
  });
}

std::size_t MXKSQLiteEventLogStore::pendingRecordCount() const { return pending_->records.size(); }

void MXKSQLiteEventLogStore::storePendingRecords() {
  PF_ASSERT_MAIN_THREAD();
  if (pending_->records.empty()) return;
  // Taken out first: a completion may hand over or read again.
  auto records = std::exchange(pending_->records, {});
  auto completions = std::exchange(pending_->completions, {});
  std::vector<PFErrorRef> failures(records.size());
  PFErrorRef failure;
  if (!storeInOneTransaction(records, &failures, &failure)) {
    mxk_lessonaryGeneral().error("Failed to store a batch of %{public}@ event logs. Error: %{public}@", records.size(),
                                 PFVerboseDescription(failure));
    std::fill(failures.begin(), failures.end(), failure);
  }
  for (std::size_t index = 0; index < records.size(); ++index)
    if (completions[index]) completions[index](failures[index]);
}

bool MXKSQLiteEventLogStore::storeInOneTransaction(const std::vector<MXKEventLogStoreRecordRef>& records,
                                                   std::vector<PFErrorRef>* recordFailures, PFErrorRef* error) {
  if (records.empty()) return true;
  if (!openWithError(error)) return false;
  PFErrorRef failure;
  bool begun;
  {
    ResetOnExit reset{statements_, *statements_->begin};
    begun = statements_->begin->run(&failure);
  }
  // Only once the statement is reset: a damaged file closes the store.
  if (!begun) {
    handleStatementFailure(failure);
    return PFSetError(error, failure);
  }
  TextCache texts;
  std::vector<std::string> keys(records.size());
  bool stored = true;
  for (std::size_t index = 0; stored && index < records.size(); ++index) {
    if (insertRecord(*records[index], texts, &failure)) {
      keys[index] = cursorKey(texts.courseText, texts.pairText);
      continue;
    }
    if (recordFailures && isRecordOnlyFailure(failure)) {
      (*recordFailures)[index] = std::exchange(failure, nullptr);
      continue;
    }
    stored = false;
  }
  if (stored) {
    ResetOnExit reset{statements_, *statements_->commit};
    stored = statements_->commit->run(&failure);
  }
  if (stored) {
    for (std::size_t index = 0; index < records.size(); ++index)
      if (!keys[index].empty()) noteStoredRecord(keys[index], *records[index]);
    return true;
  }
  {
    // A failed commit may already have ended the transaction; the rollback
    // then fails harmlessly.
    ResetOnExit reset{statements_, *statements_->rollback};
    (void)statements_->rollback->run(nullptr);
  }
  handleStatementFailure(failure);
  return PFSetError(error, failure);
}

bool MXKSQLiteEventLogStore::insertRecord(const MXKEventLogStoreRecord& record, TextCache& texts, PFErrorRef* error) {
  // The bytes the log came in are stored as they are; only a log made here
  // is archived.
  std::optional<PFData> made;
  const PFData* archive = record.eventLogArchive().get();
  if (!archive) {
    made = kxt_archivedDataWithRootObject(PFValue(record.eventLog()));
    archive = made ? &*made : nullptr;
  }
  if (!archive || archive->empty()) return PFSetError(error, LSKInvalidParameterError("eventLog"));
  if (texts.course != record.courseIdentifier().get()) {
    texts.course = record.courseIdentifier().get();
    texts.courseText = record.courseIdentifier()->stringValue();
  }
  if (texts.pair != record.pairIdentifier().get()) {
    texts.pair = record.pairIdentifier().get();
    texts.pairText = record.pairIdentifier()->stringValue();
  }
  auto& insert = *statements_->insert;
  ResetOnExit reset{statements_, insert};
  return insert.bindText(1, texts.courseText, error) && insert.bindText(2, texts.pairText, error) &&
         insert.bindBlob(3, *archive, error) &&
         insert.bindInt64(4, integerFromDate(record.eventLog()->endDate()), error) &&
         insert.bindDouble(5, record.dateOffset(), error) && insert.bindOptionalText(6, record.sessionToken(), error) &&
         insert.bindDouble(7, record.creationDate().timeIntervalSince1970(), error) &&
         insert.bindInt64(8, static_cast<std::int64_t>(record.platform()), error) && insert.run(error);
}

std::optional<MXKEventLogStoreRecordsByPair> MXKSQLiteEventLogStore::recordsForCourseIdentifier(
    const FWFControlGroupIdentifier& courseIdentifier, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  storePendingRecords();
  if (!openWithError(error)) return std::nullopt;
  auto course = std::make_shared<FWFControlGroupIdentifier>(courseIdentifier.organizationUUID(),
                                                            courseIdentifier.groupID());
  auto& statement = *statements_->recordsOfCourse;
  MXKEventLogStoreRecordsByPair records;
  PFErrorRef failure;
  {
    ResetOnExit reset{statements_, statement};
    if (!statement.bindText(1, course->stringValue(), &failure)) return PFSetError(error, failure), std::nullopt;
    while (statement.step(&failure) == MXKSQLiteStatement::Step::Row) {
      const auto pairText = statement.columnText(0);
      auto pair = pairText ? MXKStudentDevicePairIdentifier::initWithString(*pairText) : nullptr;
      if (!pair) {
        mxk_lessonaryGeneral().error("Failed to initialize pair identifier with string %{public}@ from database",
                       pairText ? std::string(*pairText) : std::string("(null)"));
        continue;
      }
      const auto bytes = statement.columnBlob(1);
      PFErrorRef decodeError;
      auto eventLog = eventLogFromStoredArchive(PFData(bytes.begin(), bytes.end()), &decodeError);
      if (!eventLog) {
        mxk_lessonaryGeneral().error("Failed to decode event log from database. Error: %{public}@",
                       PFVerboseDescription(decodeError, "no event log"));
        continue;
      }
      std::optional<std::string> sessionToken;
      if (auto token = statement.columnText(3)) sessionToken = std::string(*token);
      auto record = std::make_shared<const MXKEventLogStoreRecord>(
          std::move(eventLog), statement.columnDouble(2), std::move(sessionToken), course, pair,
          PFDate::dateWithTimeIntervalSince1970(statement.columnDouble(4)),
          static_cast<std::uint64_t>(statement.columnInt64(5)));
      records[pair].insert(std::move(record));
    }
  }
  if (failure) {
    handleStatementFailure(failure);
    PFSetError(error, failure);
    return std::nullopt;
  }
  return records;
}

bool MXKSQLiteEventLogStore::purgeAllRecords(PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  storePendingRecords();
  classOfRecords_.reset();
  if (!closeWithError(error)) return false;
  return removeDatabaseFiles(error);
}

bool MXKSQLiteEventLogStore::beginClassOfCourse(const FWFControlGroupIdentifierRef& course, PFDate now,
                                               PFDate* startDate, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  storePendingRecords();
  // The file answers which class its records belong to.
  classOfRecords_.reset();
  const std::string courseText = course ? course->stringValue() : std::string();
  if (course) {
    if (!openWithError(error)) return false;
    PFErrorRef failure;
    std::optional<PFDate> recorded;
    {
      auto& statement = *statements_->classSession;
      ResetOnExit reset{statements_, statement};
      if (statement.step(&failure) == MXKSQLiteStatement::Step::Row) {
        const auto text = statement.columnText(0);
        const double seconds = statement.columnDouble(1);
        if (text && *text == courseText && std::isfinite(seconds))
          recorded = PFDate::dateWithTimeIntervalSince1970(seconds);
      }
    }
    if (failure) {
      handleStatementFailure(failure);
      return PFSetError(error, failure);
    }
    if (recorded) {
      mxk_lessonaryGeneral().info("Keeping the event logs of the class of %{public}@ that began at %{public}@",
                                  courseText, recorded->description());
      classOfRecords_ = ClassOfRecords{courseText, recorded->timeIntervalSince1970()};
      if (startDate) *startDate = *recorded;
      return true;
    }
  }
  if (!purgeAllRecords(error)) return false;
  if (!course) return true;
  if (!openWithError(error)) return false;
  PFErrorRef failure;
  auto& insert = *statements_->insertClass;
  bool stored;
  {
    ResetOnExit reset{statements_, insert};
    stored = insert.bindText(1, courseText, &failure) && insert.bindDouble(2, now.timeIntervalSince1970(), &failure) &&
             insert.run(&failure);
  }
  if (!stored) {
    handleStatementFailure(failure);
    return PFSetError(error, failure);
  }
  classOfRecords_ = ClassOfRecords{courseText, now.timeIntervalSince1970()};
  if (startDate) *startDate = now;
  return true;
}

PFValue::Dictionary MXKSQLiteEventLogStore::debugInfo() {
  storePendingRecords();
  PFErrorRef error;
  auto attributes = PFFileManager::defaultManager().attributesOfItemAtPath(path_, true, &error);
  if (!attributes && !(error && error->isErrorWithDomainCode(PFPOSIXErrorDomain, ENOENT))) {
    return {{"error", PFValue(PFVerboseDescription(error, "no error description available"))}};
  }
  return {{"databaseFilePath", PFValue(path_)},
          {"databaseFileExistsOnDisk", PFValue(attributes.has_value())},
          {"databaseSizeInBytes", PFValue(static_cast<std::int64_t>(attributes ? attributes->size : 0))}};
}

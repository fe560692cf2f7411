/*
 * Wraps the SQLite C interface so that callers see owned objects and error values instead of raw
 * handles and result codes. Opening a database makes a shared connection, and each prepared
 * statement takes a share of it, so the handle is closed after the last of them is gone unless it
 * was closed explicitly before. Failing calls turn their result code into an error through the
 * helpers at the top. A statement is bound, stepped until done and reset before its next use;
 * column reads concern the row of the latest step.
 */
#include "MentorixKit/core/storage/MXKSQLiteDatabase.h"

#include <sqlite3.h>

#include <climits>

#include "platform/foundation/PFAssert.h"

// The handle, shared by the database object and its statements.
class MXKSQLiteConnection {
 public:
  explicit MXKSQLiteConnection(sqlite3* handle) : handle(handle) {}
  ~MXKSQLiteConnection() {
    // Only reached once every statement is gone.
    if (handle) sqlite3_close_v2(handle);
  }
  // Null once the database was closed explicitly, which is what isOpen tests and what keeps the
  // destructor from closing twice.
  sqlite3* handle;
};

namespace {
// The connection's message describes its most recent call, so this has to run before anything else
// uses the handle. Without a handle the text is SQLite's general one for the code.
PFErrorRef errorForHandle(sqlite3* handle, int code) {
  const char* message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
  return MXKSQLiteErrorWithCodeDescription(code, message ? std::optional<std::string>(message) : std::nullopt);
}
}  // namespace

PFErrorRef MXKSQLiteErrorWithCodeDescription(int code, std::optional<std::string> message) {
  PFValue::Dictionary userInfo;
  if (message && !message->empty()) userInfo.emplace(PFLocalizedDescriptionKey, PFValue(std::move(*message)));
  return PFError::errorWithDomain(MXKSQLiteErrorDomain, code, std::move(userInfo));
}

bool MXKSQLiteErrorMeansUnreadableFile(const PFErrorRef& error) {
  if (!error || error->domain() != MXKSQLiteErrorDomain) return false;
  // Extended codes keep the primary code in their low byte: 267 & 0xff is 11, SQLITE_CORRUPT.
  const long primary = error->code() & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// --- Statement ----------------------------------------------------------------

MXKSQLiteStatement::~MXKSQLiteStatement() { sqlite3_finalize(statement_); }

bool MXKSQLiteStatement::check(int result, PFErrorRef* error) const {
  if (result == SQLITE_OK) return true;
  return PFSetError(error, errorForHandle(connection_->handle, result));
}

bool MXKSQLiteStatement::bindText(int index, std::string_view text, PFErrorRef* error) {
  // SQLite takes this length as an int, so a longer text is refused before the cast below could
  // change its size.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return check(SQLITE_TOOBIG, error);
  return check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
               error);
}

bool MXKSQLiteStatement::bindBlob(int index, std::span<const std::uint8_t> bytes, PFErrorRef* error) {
  return check(sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT), error);
}

bool MXKSQLiteStatement::bindInt64(int index, std::int64_t value, PFErrorRef* error) {
  return check(sqlite3_bind_int64(statement_, index, value), error);
}

bool MXKSQLiteStatement::bindDouble(int index, double value, PFErrorRef* error) {
  return check(sqlite3_bind_double(statement_, index, value), error);
}

bool MXKSQLiteStatement::bindNull(int index, PFErrorRef* error) {
  return check(sqlite3_bind_null(statement_, index), error);
}

// Any result other than a row or the end counts as failed, a busy database included; nothing is
// retried here.
MXKSQLiteStatement::Step MXKSQLiteStatement::step(PFErrorRef* error) {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return Step::Row;
  if (result == SQLITE_DONE) return Step::Done;
  PFSetError(error, errorForHandle(connection_->handle, result));
  return Step::Failed;
}

bool MXKSQLiteStatement::run(PFErrorRef* error) {
  for (;;) {
    switch (step(error)) {
      case Step::Row:
        // Continues the outer loop, so rows are stepped over and their values dropped.
        continue;
      case Step::Done:
        return true;
      case Step::Failed:
        return false;
    }
  }
}

void MXKSQLiteStatement::reset() {
  // The result repeats the last step's, which the caller has already had.
  sqlite3_reset(statement_);
  // sqlite3_reset leaves the bindings in place. Clearing them makes a parameter that is not bound
  // again NULL instead of a value from the previous run.
  sqlite3_clear_bindings(statement_);
}

// sqlite3_data_count gives 0 when there is no current row, such as before the first step or after
// the last.
int MXKSQLiteStatement::columnCount() const { return sqlite3_data_count(statement_); }

bool MXKSQLiteStatement::columnIsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::optional<std::string_view> MXKSQLiteStatement::columnText(int column) const {
  // The text is fetched before its length because fetching may convert the value to UTF-8, and the
  // byte count must be that of the converted form. Using the count also keeps text with embedded
  // zero bytes whole.
  const auto* text = sqlite3_column_text(statement_, column);
  if (!text) return std::nullopt;
  const int length = sqlite3_column_bytes(statement_, column);
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

std::span<const std::uint8_t> MXKSQLiteStatement::columnBlob(int column) const {
  const void* bytes = sqlite3_column_blob(statement_, column);
  const int length = sqlite3_column_bytes(statement_, column);
  // SQL NULL and a zero-length blob both end here as an empty span; columnIsNull tells them apart.
  if (!bytes || length <= 0) return {};
  return {static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(length)};
}

std::int64_t MXKSQLiteStatement::columnInt64(int column) const { return sqlite3_column_int64(statement_, column); }

double MXKSQLiteStatement::columnDouble(int column) const { return sqlite3_column_double(statement_, column); }

// --- Database -----------------------------------------------------------------

std::unique_ptr<MXKSQLiteDatabase> MXKSQLiteDatabase::open(const std::string& path, PFErrorRef* error) {
  sqlite3* handle = nullptr;
  const int result =
      sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (result != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails. It holds the message, so the
    // error is built first, and it still has to be closed.
    PFSetError(error, errorForHandle(handle, result));
    sqlite3_close_v2(handle);
    return nullptr;
  }
  // What the schema of a file from elsewhere may do: nothing beyond its own tables.
  sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  // With extended codes off, results arrive as primary codes that can be compared directly with
  // the constants in the header: a moved file reports 8 rather than 1032.
  sqlite3_extended_result_codes(handle, 0);
  // From here the connection object owns the handle, so the early return below closes it without
  // further work.
  auto database = std::unique_ptr<MXKSQLiteDatabase>(new MXKSQLiteDatabase(std::make_shared<MXKSQLiteConnection>(handle)));
  if (!database->execute("PRAGMA cell_size_check = ON", error)) return nullptr;
  return database;
}

MXKSQLiteDatabase::~MXKSQLiteDatabase() = default;

bool MXKSQLiteDatabase::isOpen() const { return connection_ && connection_->handle; }

bool MXKSQLiteDatabase::fileHasMoved() const {
  if (!isOpen()) return false;
  int moved = 0;
  // A stat of the path against the open file; only an answer of "moved" counts.
  if (sqlite3_file_control(connection_->handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
  return moved != 0;
}

bool MXKSQLiteDatabase::close(PFErrorRef* error) {
  if (!isOpen()) return true;
  // Unlike sqlite3_close_v2 in the connection's destructor, sqlite3_close refuses while statements
  // are unfinalized. The handle is therefore cleared only when no statement still needs it.
  const int result = sqlite3_close(connection_->handle);
  if (result != SQLITE_OK) return PFSetError(error, errorForHandle(connection_->handle, result));
  connection_->handle = nullptr;
  return true;
}

std::unique_ptr<MXKSQLiteStatement> MXKSQLiteDatabase::prepare(std::string_view sql, PFErrorRef* error) {
  PF_ASSERT(isOpen(), "Preparing a statement on a closed database");
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
    PFSetError(error, MXKSQLiteErrorWithCodeDescription(SQLITE_TOOBIG, std::nullopt));
    return nullptr;
  }
  sqlite3_stmt* statement = nullptr;
  const int result = sqlite3_prepare_v3(connection_->handle, sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  // Text that is empty or only a comment compiles without an error but yields no statement; it is
  // reported as SQLITE_MISUSE so that callers never get a null statement without an error. Only
  // the first statement in the text is compiled, as the tail pointer is not asked for.
  if (result != SQLITE_OK || !statement) {
    PFSetError(error, errorForHandle(connection_->handle, result == SQLITE_OK ? SQLITE_MISUSE : result));
    sqlite3_finalize(statement);
    return nullptr;
  }
  return std::unique_ptr<MXKSQLiteStatement>(new MXKSQLiteStatement(connection_, statement));
}

bool MXKSQLiteDatabase::execute(const std::string& sql, PFErrorRef* error) {
  PF_ASSERT(isOpen(), "Executing on a closed database");
  char* message = nullptr;
  const int result = sqlite3_exec(connection_->handle, sql.c_str(), nullptr, nullptr, &message);
  if (result == SQLITE_OK) return true;
  // The message was allocated by SQLite, so it is copied into the error before being freed.
  PFErrorRef failure =
      MXKSQLiteErrorWithCodeDescription(result, message ? std::optional<std::string>(message) : std::nullopt);
  sqlite3_free(message);
  return PFSetError(error, failure);
}

PFErrorRef MXKSQLiteDatabase::errorWithCode(int code) const {
  // A closed database has no message of its own and falls back to the general text for the code.
  return errorForHandle(isOpen() ? connection_->handle : nullptr, code);
}

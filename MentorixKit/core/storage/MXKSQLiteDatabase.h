#pragma once
// A small owner of one SQLite connection and its prepared statements.
//
// Statements are prepared once and run many times: bind, step, reset. A
// statement finalizes itself when released and keeps the connection alive
// while it lives, so no statement can outlive its connection. Column text
// and blobs are read without conversion: a blob comes back with exactly its
// stored length. Every failure is an error of domain "SQLite3" whose code is
// SQLite's result code and whose description is the connection's message.
//
// Connections are opened defensively, for files that may have been written by
// someone else: no schema-defined function runs with side effects, the
// schema cannot be edited by writes to its table, and cell sizes are checked.
// One thread at a time (the connection has no mutex of its own).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/PFError.h"

struct sqlite3;
struct sqlite3_stmt;

inline constexpr const char* MXKSQLiteErrorDomain = "SQLite3";
// The result codes callers tell apart.
inline constexpr int MXKSQLiteResultOK = 0;
inline constexpr int MXKSQLiteResultError = 1;
inline constexpr int MXKSQLiteResultBusy = 5;
inline constexpr int MXKSQLiteResultCorrupt = 11;
inline constexpr int MXKSQLiteResultCantOpen = 14;
inline constexpr int MXKSQLiteResultNotADatabase = 26;
inline constexpr int MXKSQLiteResultRow = 100;
inline constexpr int MXKSQLiteResultDone = 101;

// {domain "SQLite3", code, description: `message` when there is one}.
PFErrorRef MXKSQLiteErrorWithCodeDescription(int code, std::optional<std::string> message);
// Whether the error says the file's content is not a (sound) database.
bool MXKSQLiteErrorMeansUnreadableFile(const PFErrorRef& error);

class MXKSQLiteConnection;

class MXKSQLiteStatement {
 public:
  ~MXKSQLiteStatement();
  MXKSQLiteStatement(const MXKSQLiteStatement&) = delete;
  MXKSQLiteStatement& operator=(const MXKSQLiteStatement&) = delete;

  enum class Step { Row, Done, Failed };

  // Parameters count from 1. Text and blobs are copied by SQLite.
  [[nodiscard]] bool bindText(int index, std::string_view text, PFErrorRef* error = nullptr);
  [[nodiscard]] bool bindBlob(int index, std::span<const std::uint8_t> bytes, PFErrorRef* error = nullptr);
  [[nodiscard]] bool bindInt64(int index, std::int64_t value, PFErrorRef* error = nullptr);
  [[nodiscard]] bool bindDouble(int index, double value, PFErrorRef* error = nullptr);
  [[nodiscard]] bool bindNull(int index, PFErrorRef* error = nullptr);
  [[nodiscard]] bool bindOptionalText(int index, const std::optional<std::string>& text, PFErrorRef* error = nullptr) {
    return text ? bindText(index, *text, error) : bindNull(index, error);
  }

  // The next row, the end, or a failure (stored in `error`).
  Step step(PFErrorRef* error = nullptr);
  // Runs a statement that gives no rows to its end.
  [[nodiscard]] bool run(PFErrorRef* error = nullptr);
  // Ready to run again with new parameters (the old ones are cleared).
  void reset();

  // Columns of the current row, counting from 0. Text and blob views stay
  // valid until the next step, reset or read of the same column in another form.
  int columnCount() const;
  bool columnIsNull(int column) const;
  std::optional<std::string_view> columnText(int column) const;
  std::span<const std::uint8_t> columnBlob(int column) const;
  std::int64_t columnInt64(int column) const;
  double columnDouble(int column) const;

 private:
  friend class MXKSQLiteDatabase;
  MXKSQLiteStatement(std::shared_ptr<MXKSQLiteConnection> connection, sqlite3_stmt* statement)
      : connection_(std::move(connection)), statement_(statement) {}
  [[nodiscard]] bool check(int result, PFErrorRef* error) const;

  std::shared_ptr<MXKSQLiteConnection> connection_;
  sqlite3_stmt* statement_;
};

class MXKSQLiteDatabase {
 public:
  // Opens (read-write, creating a missing file) the database at `path`.
  // Nothing, with the open's result code and message, on failure.
  static std::unique_ptr<MXKSQLiteDatabase> open(const std::string& path, PFErrorRef* error = nullptr);
  // Closes unless already closed; statements still alive keep the
  // connection until they go.
  ~MXKSQLiteDatabase();
  MXKSQLiteDatabase(const MXKSQLiteDatabase&) = delete;
  MXKSQLiteDatabase& operator=(const MXKSQLiteDatabase&) = delete;

  // Closes the connection; fails (and stays open) while statements are alive.
  [[nodiscard]] bool close(PFErrorRef* error = nullptr);
  bool isOpen() const;
  // Whether the file the connection has open is no longer the one at its
  // path (renamed, replaced by another or deleted): SQLite then refuses to
  // write to it ("attempt to write a readonly database"). False when closed.
  bool fileHasMoved() const;

  std::unique_ptr<MXKSQLiteStatement> prepare(std::string_view sql, PFErrorRef* error = nullptr);
  // Runs text that may hold several statements, none of them giving rows
  // that matter (schema set-up).
  [[nodiscard]] bool execute(const std::string& sql, PFErrorRef* error = nullptr);

  // The connection's error for a result code, with its current message.
  PFErrorRef errorWithCode(int code) const;

 private:
  explicit MXKSQLiteDatabase(std::shared_ptr<MXKSQLiteConnection> connection) : connection_(std::move(connection)) {}
  std::shared_ptr<MXKSQLiteConnection> connection_;
};

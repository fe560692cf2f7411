#pragma once
// The event-log store of the daemon: one SQLite file ("EventLogs.db"),
// schema version 5 in "PRAGMA user_version", a table EVENT_LOGS:
//
//   EVENT_LOG_ID                    INTEGER PRIMARY KEY
//   COURSE_IDENTIFIER               TEXT NOT NULL  the course's text form
//   STUDENT_DEVICE_PAIR_IDENTIFIER  TEXT NOT NULL  the pair's string form
//   EVENT_LOG_DATA                  BLOB NOT NULL  the event log's keyed archive
//   EVENT_LOG_END_DATE              INT NOT NULL   whole seconds since 1970 (truncated)
//   DATE_OFFSET                     REAL NOT NULL  seconds
//   SESSION_TOKEN                   TEXT           NULL when the record has none
//   RECORD_CREATION_DATE            REAL NOT NULL  seconds since 1970
//   PLATFORM                        INT NOT NULL
//
// and a table CLASS_SESSION of at most one row, the class the records
// belong to:
//
//   COURSE_IDENTIFIER               TEXT NOT NULL  the course's text form
//   START_DATE                      REAL NOT NULL  seconds since 1970
//
// Nothing is opened until the first use; every use opens when needed
// (folder 0700, file 0600). Every statement is prepared once per connection
// and bound, so no stored or queried text is ever read as SQL. The file is
// the daemon's but read as outside input: a file of another schema version
// is deleted and made anew (its records are lost); a file that is not a
// sound database, or whose tables do not have these columns (also once they
// are lost from under the open connection, as when the file is emptied), is
// moved aside ("EventLogs.db.unreadable-<time>", logged) and made anew: at the
// first open and whenever a statement finds it so later (overwritten while
// open). A file renamed, replaced or deleted while open is let go and the one
// at the path opened as at start; a file made anew mid-class names the class
// begun. A failed open leaves the store closed, to be tried again by the next
// call. Main thread.
//
// Records handed over with storeRecordWithCompletion wait for the end of the
// turn of the main loop and go in together, in one transaction: the devices'
// answers of a turn cost one commit (its syncs of the file), not one each.
// Every other call stores the waiting records first, so whatever reads the
// store sees all records handed over before it; a record is reported stored
// only once its transaction committed. The store's end stores them too.
//
// A pair's cursor is read from the file once and then kept up by the store's
// own commits (the query has no index to use, so each read would scan the
// whole table); the store is the file's only writer while it holds it open.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "MentorixKit/classsession/MXKEventLogStoring.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"

class MXKSQLiteDatabase;

class MXKSQLiteEventLogStore : public PFObject, public MXKEventLogStoring {
 public:
  static constexpr int kSchemaVersion = 5;
  static constexpr const char* kDatabaseFileName = "EventLogs.db";

  // `databaseURL` must be a file URL.
  explicit MXKSQLiteEventLogStore(PFURL databaseURL);
  // "EventLogs.db" in a fresh folder of the temporary directory.
  MXKSQLiteEventLogStore();
  // Stores the records still waiting, then closes; a failure is logged.
  ~MXKSQLiteEventLogStore() override;

  const PFURL& databaseURL() const { return databaseURL_; }

  [[nodiscard]] std::optional<PFDate> logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(
      const FWFControlGroupIdentifier& courseIdentifier, const MXKStudentDevicePairIdentifier& pairIdentifier,
      std::optional<std::string>* outSessionToken, PFErrorRef* error) override;
  // An event log that cannot be archived is LessonaryKit error 2 naming "eventLog".
  [[nodiscard]] bool storeRecord(const MXKEventLogStoreRecordRef& record, PFErrorRef* error) override;
  // In one transaction: every record is stored, or (after any failure) none.
  [[nodiscard]] bool storeRecords(const std::vector<MXKEventLogStoreRecordRef>& records, PFErrorRef* error) override;
  // In the transaction of the turn's records. A record that cannot be stored
  // by itself (its log cannot be archived, or it is too big for the file)
  // fails alone; any other failure fails all of them, and is logged.
  void storeRecordWithCompletion(const MXKEventLogStoreRecordRef& record, StoreCompletion completion) override;
  // Stores the records handed over and still waiting; at once, not at the
  // end of the turn.
  void storePendingRecords();
  std::size_t pendingRecordCount() const;
  // A row that cannot be made a record (its pair text or its archive) is
  // logged and left out; the other rows still count.
  [[nodiscard]] std::optional<MXKEventLogStoreRecordsByPair> recordsForCourseIdentifier(
      const FWFControlGroupIdentifier& courseIdentifier, PFErrorRef* error) override;
  // Closes and deletes the file; the next use makes a new one.
  [[nodiscard]] bool purgeAllRecords(PFErrorRef* error) override;
  [[nodiscard]] bool beginClassOfCourse(const FWFControlGroupIdentifierRef& course, PFDate now, PFDate* startDate,
                          PFErrorRef* error) override;
  // {"databaseFilePath", "databaseFileExistsOnDisk", "databaseSizeInBytes"},
  // or {"error": the description} when the file cannot be looked at.
  PFValue::Dictionary debugInfo() override;

  [[nodiscard]] bool openWithError(PFErrorRef* error);
  // Nothing open is success; a failed close leaves the connection open.
  [[nodiscard]] bool closeWithError(PFErrorRef* error);
  // Closes after a failed open or a damaged file, logging a close that fails.
  void closeAfterFailure();
  bool isOpen() const;

  // The whole seconds since 1970 of a date, truncated toward zero (0 for none
  // or a date beyond the integers).
  static std::int64_t integerFromDate(const std::optional<PFDate>& date);

 private:
  struct Statements;
  enum class Attempt { Opened, Failed, Unusable };

  Attempt attemptOpen(PFErrorRef* error);
  [[nodiscard]] bool openConnection(PFErrorRef* error, bool* unusable);
  Attempt migrateDatabase(PFErrorRef* error);
  Attempt createTableAndPrepareStatements(PFErrorRef* error);
  // A file without a class row gets the running class's (a failure is logged).
  void recordClassInNewFile();
  // Removes the file and its journals.
  [[nodiscard]] bool removeDatabaseFiles(PFErrorRef* error);
  [[nodiscard]] bool moveAsideUnusableDatabase(const PFErrorRef& reason, PFErrorRef* error);
  // After a failed statement: a file found unsound is closed and moved aside,
  // so that the next use starts anew.
  void handleStatementFailure(const PFErrorRef& failure);
  bool hasLostItsSchema(const PFErrorRef& failure);
  struct TextCache;
  [[nodiscard]] bool insertRecord(const MXKEventLogStoreRecord& record, TextCache& texts, PFErrorRef* error);
  // The records in one transaction. With `recordFailures` (one per record),
  // a record that fails by itself gets its error there and the others go on;
  // without, any failure fails all.
  [[nodiscard]] bool storeInOneTransaction(const std::vector<MXKEventLogStoreRecordRef>& records,
                                           std::vector<PFErrorRef>* recordFailures, PFErrorRef* error);
  struct PendingRecords;
  // A pair's cursor as the file answers it: the end date as stored, the
  // token and the creation date of its latest created record.
  struct Cursor {
    std::int64_t endDate;
    std::optional<std::string> sessionToken;
    double creationDate;
  };
  static std::string cursorKey(const std::string& courseText, const std::string& pairText);
  // After a commit: the cursor of a pair already read moves to the record if it is the later created.
  void noteStoredRecord(const std::string& key, const MXKEventLogStoreRecord& record);

  PFURL databaseURL_;
  std::string path_;
  std::unique_ptr<MXKSQLiteDatabase> database_;
  // Shared with the guards that reset them, which so never touch a set that went.
  std::shared_ptr<Statements> statements_;
  // Held weakly by the turn's posted store, which so reaches no store that went.
  std::shared_ptr<PendingRecords> pending_;
  // By course and pair text; none for a pair without records. Dropped with the connection.
  std::unordered_map<std::string, std::optional<Cursor>> cursors_;
  // The class the records belong to, once begun or kept by this store: a
  // file made anew while it runs (the old one damaged or replaced) names it
  // too, so a restart keeps what was collected since.
  struct ClassOfRecords {
    std::string courseText;
    double startDate;
  };
  std::optional<ClassOfRecords> classOfRecords_;
};

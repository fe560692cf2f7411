// SQLite, loaded when the event-log database is first opened
// (platform/foundation/PFLoadedFunctions.h says how and why): the tool and
// most of the daemon's work never open it.

#include <sqlite3.h>

#include <cstdarg>

#include "platform/foundation/PFLoadedFunctions.h"

PF_LOADED_LIBRARY(libsqlite, "libsqlite3.so.0")

PF_LOADED_FUNCTION(libsqlite, sqlite3_bind_blob64, 5)
PF_LOADED_FUNCTION(libsqlite, sqlite3_bind_double, 3)
PF_LOADED_FUNCTION(libsqlite, sqlite3_bind_int64, 3)
PF_LOADED_FUNCTION(libsqlite, sqlite3_bind_null, 2)
PF_LOADED_FUNCTION(libsqlite, sqlite3_bind_text, 5)
PF_LOADED_FUNCTION(libsqlite, sqlite3_clear_bindings, 1)
PF_LOADED_FUNCTION(libsqlite, sqlite3_close, 1)
PF_LOADED_FUNCTION(libsqlite, sqlite3_close_v2, 1)
PF_LOADED_FUNCTION(libsqlite, sqlite3_column_blob, 2)
PF_LOADED_FUNCTION(libsqlite, sqlite3_column_bytes, 2)
PF_LOADED_FUNCTION(libsqlite, sqlite3_column_double, 2)
PF_LOADED_FUNCTION(libsqlite, sqlite3_column_int64, 2)
PF_LOADED_FUNCTION(libsqlite, sqlite3_column_text, 2)
PF_LOADED_FUNCTION(libsqlite, sqlite3_column_type, 2)
PF_LOADED_FUNCTION(libsqlite, sqlite3_data_count, 1)
PF_LOADED_FUNCTION(libsqlite, sqlite3_errmsg, 1)
PF_LOADED_FUNCTION(libsqlite, sqlite3_errstr, 1)
PF_LOADED_FUNCTION(libsqlite, sqlite3_exec, 5)
PF_LOADED_FUNCTION(libsqlite, sqlite3_extended_result_codes, 2)
PF_LOADED_FUNCTION(libsqlite, sqlite3_file_control, 4)
PF_LOADED_FUNCTION(libsqlite, sqlite3_finalize, 1)
PF_LOADED_FUNCTION(libsqlite, sqlite3_free, 1)
PF_LOADED_FUNCTION(libsqlite, sqlite3_open_v2, 4)
PF_LOADED_FUNCTION(libsqlite, sqlite3_prepare_v3, 6)
PF_LOADED_FUNCTION(libsqlite, sqlite3_reset, 1)
PF_LOADED_FUNCTION(libsqlite, sqlite3_step, 1)

// Variadic: every option after the main database's name and the lookaside
// memory is a switch, an int and an int* that answers the new state, and
// the database sets only those (MXKSQLiteDatabase.cpp).
extern "C" __attribute__((visibility("hidden"))) int sqlite3_db_config(sqlite3* database, int option, ...) {
  PF_LOADED_FUNCTION_BOUND_(libsqlite, sqlite3_db_config);
  PF_ASSERT(option != SQLITE_DBCONFIG_MAINDBNAME && option != SQLITE_DBCONFIG_LOOKASIDE,
            "sqlite3_db_config is forwarded for the switches only, not option %@", option);
  std::va_list arguments;
  va_start(arguments, option);
  const int on = va_arg(arguments, int);
  int* state = va_arg(arguments, int*);
  va_end(arguments);
  return function(database, option, on, state);
}

/*
 * Ties request names to the operation types that carry them out. One function is handed a request
 * table and adds a row for each pair, with the operation as template argument and the request name
 * as a string. The includes are there for those operation types, so a new request needs both its
 * header and its row.
 */
#include "MentorixKit/agenda_store/MXKAgendaStoreRequestRows.h"

#include "MentorixKit/agenda_store/MXKCreateAgendaOperation.h"
#include "MentorixKit/agenda_store/MXKDeleteAgendasOperation.h"
#include "MentorixKit/agenda_store/MXKDownloadAgendaOperation.h"
#include "MentorixKit/agenda_store/MXKDuplicateAgendasOperation.h"
#include "MentorixKit/agenda_store/MXKEvictAgendaOperation.h"
#include "MentorixKit/agenda_store/MXKExecuteAgendaInBackgroundOperation.h"
#include "MentorixKit/agenda_store/MXKFetchAgendaDescriptorsOperation.h"
#include "MentorixKit/agenda_store/MXKFetchAgendasOperation.h"
#include "MentorixKit/agenda_store/MXKIngestAgendaOperation.h"
#include "MentorixKit/agenda_store/MXKMigrateAgendasToCloudOperation.h"
#include "MentorixKit/agenda_store/MXKObserveAgendaDescriptorsOperation.h"
#include "MentorixKit/agenda_store/MXKObserveAgendaMigrationAvailabilityOperation.h"
#include "MentorixKit/agenda_store/MXKRenameAgendaOperation.h"
#include "MentorixKit/agenda_store/MXKResolveMassAgendaCloudMigrationOperation.h"
#include "MentorixKit/agenda_store/MXKResolveUbiquityContainerDifferencesOperation.h"

// The table belongs to the caller and is only added to here.
void mxk_registerAgendaStoreRequestRows(MXKRequestTable& table) {
  // In every row the name is the operation's type name with Operation replaced by Request. The
  // compiler checks the type but not the string, so a misspelt name would still build and the row
  // would be registered under the wrong name.
  table.add<MXKDeleteAgendasOperation>("MXKDeleteAgendasRequest");
  table.add<MXKExecuteAgendaInBackgroundOperation>("MXKExecuteAgendaInBackgroundRequest");
  table.add<MXKCreateAgendaOperation>("MXKCreateAgendaRequest");
  table.add<MXKFetchAgendaDescriptorsOperation>("MXKFetchAgendaDescriptorsRequest");
  table.add<MXKObserveAgendaDescriptorsOperation>("MXKObserveAgendaDescriptorsRequest");
  table.add<MXKRenameAgendaOperation>("MXKRenameAgendaRequest");
  table.add<MXKEvictAgendaOperation>("MXKEvictAgendaRequest");
  table.add<MXKDownloadAgendaOperation>("MXKDownloadAgendaRequest");
  table.add<MXKDuplicateAgendasOperation>("MXKDuplicateAgendasRequest");
  table.add<MXKMigrateAgendasToCloudOperation>("MXKMigrateAgendasToCloudRequest");
  table.add<MXKResolveMassAgendaCloudMigrationOperation>("MXKResolveMassAgendaCloudMigrationRequest");
  table.add<MXKFetchAgendasOperation>("MXKFetchAgendasRequest");
  table.add<MXKResolveUbiquityContainerDifferencesOperation>("MXKResolveUbiquityContainerDifferencesRequest");
  table.add<MXKObserveAgendaMigrationAvailabilityOperation>("MXKObserveAgendaMigrationAvailabilityRequest");
  table.add<MXKIngestAgendaOperation>("MXKIngestAgendaRequest");
}

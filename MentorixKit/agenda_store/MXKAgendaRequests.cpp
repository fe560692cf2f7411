/*
 * Registers the agenda request classes under their common base, KXTTaskRequest, and lists the
 * fields that make up their payloads. The two parts belong together: a class needs its
 * registration, and one that carries data also needs a field list. The payload coding header is
 * included here because its templates are meant for .cpp files only.
 */
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"

#include "MentorixKit/agenda_store/MXKAgendaPayloadCoding.h"

// A new request class needs its own line in this block, with the base it really derives from.
PF_REGISTER_CLASS(MXKFetchAgendasRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKCreateAgendaRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKRenameAgendaRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKDuplicateAgendasRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKDeleteAgendasRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKIngestAgendaRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKDownloadAgendaRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKEvictAgendaRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKMigrateAgendasToCloudRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKResolveMassAgendaCloudMigrationRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKResolveUbiquityContainerDifferencesRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKFetchAgendaDescriptorsRequest, KXTTaskRequest);
// This request and the migration-availability one after it are registered but have no field list
// below, as they carry no fields of their own.
PF_REGISTER_CLASS(MXKObserveAgendaDescriptorsRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKObserveAgendaMigrationAvailabilityRequest, KXTTaskRequest);
PF_REGISTER_CLASS(MXKExecuteAgendaInBackgroundRequest, KXTTaskRequest);

// A member added to a request must also be added to its list here, or it is left out of the coded
// payload. The validation code then decides which of these fields a request cannot do without.
PF_FIELDS(MXKFetchAgendasRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(agendaIdentifiers))
PF_FIELDS(MXKCreateAgendaRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(fileName))
PF_FIELDS(MXKRenameAgendaRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(agendaIdentifier), PF_FIELD(name))
PF_FIELDS(MXKDuplicateAgendasRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(agendaIdentifiers))
PF_FIELDS(MXKDeleteAgendasRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(agendaIdentifiers))
PF_FIELDS(MXKIngestAgendaRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(bookmark))
PF_FIELDS(MXKDownloadAgendaRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(agendaIdentifier))
PF_FIELDS(MXKEvictAgendaRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(agendaIdentifier))
PF_FIELDS(MXKMigrateAgendasToCloudRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(agendaIdentifiers))
PF_FIELDS(MXKResolveMassAgendaCloudMigrationRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(shouldMigrate))
PF_FIELDS(MXKResolveUbiquityContainerDifferencesRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(ubiquityContainerURL))
PF_FIELDS(MXKFetchAgendaDescriptorsRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(URLs))
PF_FIELDS(MXKExecuteAgendaInBackgroundRequest, KXTTaskRequest, PFOmitAbsent, PF_FIELD(localizedAppName),
          PF_FIELD(executionSchedule), PF_FIELD(executionState))

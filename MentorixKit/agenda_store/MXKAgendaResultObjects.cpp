/*
 * Registers the result objects of the agenda requests with the coder and ties each one to the
 * single field it carries. A result is filled in after the store's work, encoded through the field
 * table here and decoded on the other side from the same table.
 */
#include "MentorixKit/agenda_store/MXKAgendaResultObjects.h"

#include "MentorixKit/agenda_store/MXKAgendaPayloadCoding.h"

// The names registered here are the ones the requests answer from
// whitelistedClassForResultObject(), so a class renamed here must be renamed there too.
PF_REGISTER_CLASS(MXKFetchAgendasResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKCreateAgendaResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKRenameAgendaResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKDuplicateAgendasResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKIngestAgendaResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKMigrateAgendasToCloudResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKResolveMassAgendaCloudMigrationResultObject, KXTTaskResultObject);
PF_REGISTER_CLASS(MXKFetchAgendaDescriptorsResultObject, KXTTaskResultObject);

// With PFOmitAbsent an absent map writes no key, while a present but empty map is still a value.
PF_FIELDS(MXKFetchAgendasResultObject, KXTTaskResultObject, PFOmitAbsent, PF_FIELD(agendasByIdentifier))
PF_FIELDS(MXKCreateAgendaResultObject, KXTTaskResultObject, PFOmitAbsent, PF_FIELD(shallowAgendaDescriptor))
PF_FIELDS(MXKRenameAgendaResultObject, KXTTaskResultObject, PFOmitAbsent, PF_FIELD(agendaIdentifier))
PF_FIELDS(MXKDuplicateAgendasResultObject, KXTTaskResultObject, PFOmitAbsent,
          PF_FIELD(duplicatedAgendaIdentifiersByOriginalIdentifiers))
PF_FIELDS(MXKIngestAgendaResultObject, KXTTaskResultObject, PFOmitAbsent, PF_FIELD(shallowAgendaDescriptor))
PF_FIELDS(MXKMigrateAgendasToCloudResultObject, KXTTaskResultObject, PFOmitAbsent,
          PF_FIELD(migratedAgendaIdentifiersByOriginalIdentifiers))
PF_FIELDS(MXKResolveMassAgendaCloudMigrationResultObject, KXTTaskResultObject, PFOmitAbsent,
          PF_FIELD(migratedAgendaIdentifiersByOriginalIdentifiers))
PF_FIELDS(MXKFetchAgendaDescriptorsResultObject, KXTTaskResultObject, PFOmitAbsent, PF_FIELD(descriptorsByURL))

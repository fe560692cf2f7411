/*
 * Carries the answers of the agenda requests back to the sender, one class per request that names
 * a result class. Each holds one optional value: a map, an identifier or a shallow descriptor. The
 * default constructor makes an empty result to be filled through its property, and the coded
 * fields, listed in the .cpp, serve both writing and reading. Requests that answer no result
 * object, such as delete or evict, have no class here.
 */
#pragma once
// The results of the agenda requests. Each writes exactly its own key (an
// absent field is left out) and reads it back with only the listed classes.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKShallowAgendaDescriptor.h"
#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/foundation/PFURL.h"
#include "platform/kestrix/KXTTaskResultObject.h"

using MXKAgendasByIdentifier = std::optional<std::map<std::string, MXKAgendaRef>>;
using MXKAgendaIdentifierMap = std::optional<std::map<std::string, std::string>>;
using MXKShallowAgendaDescriptorsByURL = std::optional<std::map<PFURL, MXKShallowAgendaDescriptorRef>>;

// Holds the agendas alone: the per-identifier errors that a store fetch also collects have no
// field here.
class MXKFetchAgendasResultObject : public KXTTaskResultObject {
  // Keyed by identifier, so an agenda listed twice in the library takes one entry.
  MXK_PAYLOAD_PROPERTY(MXKAgendasByIdentifier, agendasByIdentifier, AgendasByIdentifier)
 public:
  MXKFetchAgendasResultObject() = default;
  PF_CODED_FIELDS(MXKFetchAgendasResultObject)
};

class MXKCreateAgendaResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(MXKShallowAgendaDescriptorRef, shallowAgendaDescriptor, ShallowAgendaDescriptor)
 public:
  MXKCreateAgendaResultObject() = default;
  PF_CODED_FIELDS(MXKCreateAgendaResultObject)
};

// The agenda's identifier after the rename.
class MXKRenameAgendaResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, agendaIdentifier, AgendaIdentifier)
 public:
  MXKRenameAgendaResultObject() = default;
  PF_CODED_FIELDS(MXKRenameAgendaResultObject)
};

// Original identifier → identifier of its copy.
class MXKDuplicateAgendasResultObject : public KXTTaskResultObject {
  // One copy per original: a map cannot report two copies of the same agenda.
  MXK_PAYLOAD_PROPERTY(MXKAgendaIdentifierMap, duplicatedAgendaIdentifiersByOriginalIdentifiers,
                       DuplicatedAgendaIdentifiersByOriginalIdentifiers)
 public:
  MXKDuplicateAgendasResultObject() = default;
  PF_CODED_FIELDS(MXKDuplicateAgendasResultObject)
};

// Carries the same kind of value as a create, since both store calls answer a shallow descriptor.
class MXKIngestAgendaResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(MXKShallowAgendaDescriptorRef, shallowAgendaDescriptor, ShallowAgendaDescriptor)
 public:
  MXKIngestAgendaResultObject() = default;
  PF_CODED_FIELDS(MXKIngestAgendaResultObject)
};

// Old identifier → identifier in the cloud folder.
class MXKMigrateAgendasToCloudResultObject : public KXTTaskResultObject {
  // Filled for a move that succeeded. What a failed move did achieve travels in the error's user
  // info under MXKMigratedAgendaIdentifiersErrorKey instead.
  MXK_PAYLOAD_PROPERTY(MXKAgendaIdentifierMap, migratedAgendaIdentifiersByOriginalIdentifiers,
                       MigratedAgendaIdentifiersByOriginalIdentifiers)
 public:
  MXKMigrateAgendasToCloudResultObject() = default;
  PF_CODED_FIELDS(MXKMigrateAgendasToCloudResultObject)
};

// Same shape as the result of an explicit migration, as both store calls complete with an
// IdentifierMap.
class MXKResolveMassAgendaCloudMigrationResultObject : public KXTTaskResultObject {
  MXK_PAYLOAD_PROPERTY(MXKAgendaIdentifierMap, migratedAgendaIdentifiersByOriginalIdentifiers,
                       MigratedAgendaIdentifiersByOriginalIdentifiers)
 public:
  MXKResolveMassAgendaCloudMigrationResultObject() = default;
  PF_CODED_FIELDS(MXKResolveMassAgendaCloudMigrationResultObject)
};

class MXKFetchAgendaDescriptorsResultObject : public KXTTaskResultObject {
  // Keyed by URL rather than identifier, matching the request, which names its packages by URL.
  MXK_PAYLOAD_PROPERTY(MXKShallowAgendaDescriptorsByURL, descriptorsByURL, DescriptorsByURL)
 public:
  MXKFetchAgendaDescriptorsResultObject() = default;
  PF_CODED_FIELDS(MXKFetchAgendaDescriptorsResultObject)
};

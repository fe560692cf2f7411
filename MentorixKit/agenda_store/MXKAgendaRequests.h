#pragma once
// The requests with which the apps and the tool reach the agenda library in
// the daemon, and the request that hands a running agenda's timer to the
// daemon while the app is away. Each writes exactly its own keys (an absent
// field is left out) and reads them back with only the listed classes; a
// missing key leaves the field absent (a flag NO). The checks each handler
// makes before it accepts a request are in MXKAgendaRequestValidation.h.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaExecutionSchedule.h"
#include "MentorixKit/agenda_model/MXKAgendaExecutionState.h"
#include "MentorixKit/agenda_model/MXKBookmarkURL.h"
#include "MentorixKit/protocol/MXKPayloadProperty.h"
#include "platform/foundation/PFURL.h"
#include "platform/kestrix/KXTTaskRequest.h"

using MXKAgendaURLSet = std::optional<std::set<PFURL>>;

// The agendas of the listed identifiers; all of them when the list is absent.
class MXKFetchAgendasRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKStringList, agendaIdentifiers, AgendaIdentifiers)
 public:
  MXKFetchAgendasRequest() = default;
  PF_CODED_FIELDS(MXKFetchAgendasRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKFetchAgendasResultObject"; }
};

// A new agenda under the file name (one path component).
class MXKCreateAgendaRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, fileName, FileName)
 public:
  MXKCreateAgendaRequest() = default;
  PF_CODED_FIELDS(MXKCreateAgendaRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKCreateAgendaResultObject"; }
};

// The agenda's file takes the name (one path component, no extension).
class MXKRenameAgendaRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, agendaIdentifier, AgendaIdentifier)
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, name, Name)
 public:
  MXKRenameAgendaRequest() = default;
  PF_CODED_FIELDS(MXKRenameAgendaRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKRenameAgendaResultObject"; }
};

class MXKDuplicateAgendasRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKStringList, agendaIdentifiers, AgendaIdentifiers)
 public:
  MXKDuplicateAgendasRequest() = default;
  PF_CODED_FIELDS(MXKDuplicateAgendasRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKDuplicateAgendasResultObject"; }
};

// Answers no result object.
class MXKDeleteAgendasRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKStringList, agendaIdentifiers, AgendaIdentifiers)
 public:
  MXKDeleteAgendasRequest() = default;
  PF_CODED_FIELDS(MXKDeleteAgendasRequest)
};

// Imports the package the bookmark points at.
class MXKIngestAgendaRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKBookmarkURLRef, bookmark, Bookmark)
 public:
  MXKIngestAgendaRequest() = default;
  PF_CODED_FIELDS(MXKIngestAgendaRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKIngestAgendaResultObject"; }
};

// Answers no result object.
class MXKDownloadAgendaRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, agendaIdentifier, AgendaIdentifier)
 public:
  MXKDownloadAgendaRequest() = default;
  PF_CODED_FIELDS(MXKDownloadAgendaRequest)
};

// Answers no result object.
class MXKEvictAgendaRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, agendaIdentifier, AgendaIdentifier)
 public:
  MXKEvictAgendaRequest() = default;
  PF_CODED_FIELDS(MXKEvictAgendaRequest)
};

class MXKMigrateAgendasToCloudRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKStringList, agendaIdentifiers, AgendaIdentifiers)
 public:
  MXKMigrateAgendasToCloudRequest() = default;
  PF_CODED_FIELDS(MXKMigrateAgendasToCloudRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKMigrateAgendasToCloudResultObject"; }
};

class MXKResolveMassAgendaCloudMigrationRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(bool, shouldMigrate, ShouldMigrate)
 public:
  MXKResolveMassAgendaCloudMigrationRequest() = default;
  PF_CODED_FIELDS(MXKResolveMassAgendaCloudMigrationRequest)
  std::string whitelistedClassForResultObject() const override {
    return "MXKResolveMassAgendaCloudMigrationResultObject";
  }
};

// Answers no result object.
class MXKResolveUbiquityContainerDifferencesRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<PFURL>, ubiquityContainerURL, UbiquityContainerURL)
 public:
  MXKResolveUbiquityContainerDifferencesRequest() = default;
  PF_CODED_FIELDS(MXKResolveUbiquityContainerDifferencesRequest)
};

class MXKFetchAgendaDescriptorsRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(MXKAgendaURLSet, URLs, URLs)
 public:
  MXKFetchAgendaDescriptorsRequest() = default;
  PF_CODED_FIELDS(MXKFetchAgendaDescriptorsRequest)
  std::string whitelistedClassForResultObject() const override { return "MXKFetchAgendaDescriptorsResultObject"; }
};

// Streams descriptor deltas as task notifications until cancelled; the
// sender sets handlesNotifications.
class MXKObserveAgendaDescriptorsRequest : public KXTTaskRequest {
 public:
  MXKObserveAgendaDescriptorsRequest() = default;
  explicit MXKObserveAgendaDescriptorsRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  void encodeWithCoder(PFCoder& coder) const override { KXTTaskRequest::encodeWithCoder(coder); }
};

// Streams migration availability as task notifications until cancelled.
class MXKObserveAgendaMigrationAvailabilityRequest : public KXTTaskRequest {
 public:
  MXKObserveAgendaMigrationAvailabilityRequest() = default;
  explicit MXKObserveAgendaMigrationAvailabilityRequest(PFCoder& coder) : KXTTaskRequest(coder) {}
  void encodeWithCoder(PFCoder& coder) const override { KXTTaskRequest::encodeWithCoder(coder); }
};

// Hands the running item's timer and the run after it to the daemon. It
// answers no result object: it ends without an error when the run ran out,
// and, cancelled, with error 404 whose user info holds the state reached.
class MXKExecuteAgendaInBackgroundRequest : public KXTTaskRequest {
  MXK_PAYLOAD_PROPERTY(std::optional<std::string>, localizedAppName, LocalizedAppName)
  MXK_PAYLOAD_PROPERTY(MXKAgendaExecutionScheduleRef, executionSchedule, ExecutionSchedule)
  MXK_PAYLOAD_PROPERTY(MXKAgendaExecutionStateRef, executionState, ExecutionState)
 public:
  MXKExecuteAgendaInBackgroundRequest() = default;
  PF_CODED_FIELDS(MXKExecuteAgendaInBackgroundRequest)
  // The state comes back with the daemon's end, so a cancel waits for it.
  bool waitsForRemoteEndOnCancel() const override { return true; }
};

/*
 * Decides whether the fields of an agenda request are fit to use, with one overload per request
 * class so that the template in the header picks the right one at compile time. Checks run in a
 * fixed order and stop at the first failure, which names the field in the error. Requests with
 * nothing mandatory are accepted as they come.
 */
#include "MentorixKit/agenda_store/MXKAgendaRequestValidation.h"

#include "MentorixKit/core/errors/MXKError.h"

namespace {
// Returns false so that a check can set the error and fail in one expression, either after return
// or on the right of ||.
bool refuseAgendaRequestField(const char* name, PFErrorRef* error) {
  PFSetError(error, MXKInvalidParameter(name));
  return false;
}
}  // namespace

// The empty test must come first, since front() is undefined on an empty view. Length is counted
// in bytes, so an accented letter in UTF-8 takes two or more. "Week 3" passes; "a/b" and ".plan"
// do not, and the leading-dot test also covers "." and "..".
bool mxk_isSafeAgendaFileNameComponent(std::string_view name) {
  return !name.empty() && name.size() <= kMXKAgendaNameMaximumLength && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The identifiers are optional in this request, so a handler must allow for their absence.
bool mxk_validateAgendaRequestFields(const MXKFetchAgendasRequest&, PFErrorRef*) { return true; }

bool mxk_validateAgendaRequestFields(const MXKCreateAgendaRequest& request, PFErrorRef* error) {
  if (!request.fileName() || !mxk_isSafeAgendaFileNameComponent(*request.fileName()))
    return refuseAgendaRequestField("fileName", error);
  return true;
}

bool mxk_validateAgendaRequestFields(const MXKRenameAgendaRequest& request, PFErrorRef* error) {
  // Checked before the name, so a request lacking both is reported for agendaIdentifier.
  if (!request.agendaIdentifier()) return refuseAgendaRequestField("agendaIdentifier", error);
  if (!request.name() || !mxk_isSafeAgendaFileNameComponent(*request.name()))
    return refuseAgendaRequestField("name", error);
  return true;
}

bool mxk_validateAgendaRequestFields(const MXKDuplicateAgendasRequest& request, PFErrorRef* error) {
  // Only presence is tested, so an empty list passes. When the list is there, || stops and the
  // error is left untouched.
  return request.agendaIdentifiers() || refuseAgendaRequestField("agendaIdentifiers", error);
}

bool mxk_validateAgendaRequestFields(const MXKDeleteAgendasRequest& request, PFErrorRef* error) {
  return request.agendaIdentifiers() || refuseAgendaRequestField("agendaIdentifiers", error);
}

bool mxk_validateAgendaRequestFields(const MXKIngestAgendaRequest& request, PFErrorRef* error) {
  return request.bookmark() || refuseAgendaRequestField("bookmark", error);
}

bool mxk_validateAgendaRequestFields(const MXKDownloadAgendaRequest& request, PFErrorRef* error) {
  return request.agendaIdentifier() || refuseAgendaRequestField("agendaIdentifier", error);
}

bool mxk_validateAgendaRequestFields(const MXKEvictAgendaRequest& request, PFErrorRef* error) {
  return request.agendaIdentifier() || refuseAgendaRequestField("agendaIdentifier", error);
}

bool mxk_validateAgendaRequestFields(const MXKMigrateAgendasToCloudRequest& request, PFErrorRef* error) {
  return request.agendaIdentifiers() || refuseAgendaRequestField("agendaIdentifiers", error);
}

bool mxk_validateAgendaRequestFields(const MXKResolveMassAgendaCloudMigrationRequest&, PFErrorRef*) { return true; }

// Accepts a request without a ubiquityContainerURL too.
bool mxk_validateAgendaRequestFields(const MXKResolveUbiquityContainerDifferencesRequest&, PFErrorRef*) {
  return true;
}

bool mxk_validateAgendaRequestFields(const MXKFetchAgendaDescriptorsRequest& request, PFErrorRef* error) {
  return request.URLs() || refuseAgendaRequestField("urls", error);
}

bool mxk_validateAgendaRequestFields(const MXKObserveAgendaDescriptorsRequest&, PFErrorRef*) { return true; }

bool mxk_validateAgendaRequestFields(const MXKObserveAgendaMigrationAvailabilityRequest&, PFErrorRef*) { return true; }

bool mxk_validateAgendaRequestFields(const MXKExecuteAgendaInBackgroundRequest& request, PFErrorRef* error) {
  if (!request.localizedAppName()) return refuseAgendaRequestField("localizedAppName", error);
  // The presence test guards the isComplete() call, which would otherwise go through a null
  // reference; the state below is tested the same way.
  if (!request.executionSchedule() || !request.executionSchedule()->isComplete())
    return refuseAgendaRequestField("executionSchedule", error);
  if (!request.executionState() || !request.executionState()->isComplete())
    return refuseAgendaRequestField("executionState", error);
  return true;
}

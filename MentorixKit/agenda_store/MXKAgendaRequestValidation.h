#pragma once
// The checks an agenda request handler makes before it accepts a request:
// the task framework's own check, then the request's class, then its
// fields, in that order; the first that fails decides. A failure is the
// class-management framework's error 2 naming the part under
// kLSKInvalidParameterErrorKey: "request" for a request of another class,
// else the field ("urls" for the descriptor look-up's URLs).
//
// A handler's validateRequest is
//   return mxk_validateAgendaRequest<MXKCreateAgendaRequest>(request, error);
//
// Names that become file names (create's file name, rename's name) must be
// one safe path component (mxk_isSafeAgendaFileNameComponent). The
// background execution's schedule and state must be complete: every item
// with its identifier, name and a finite duration of at least 0, and the
// state's elapsed time finite and at least 0; the daemon runs them.

#include <memory>
#include <string_view>

#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/foundation/PFError.h"

// Not empty, ".", "..", or starting with "."; no "/" or NUL; at most 255 bytes.
bool mxk_isSafeAgendaFileNameComponent(std::string_view name);

[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKFetchAgendasRequest& request, PFErrorRef* error);
[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKCreateAgendaRequest& request, PFErrorRef* error);
[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKRenameAgendaRequest& request, PFErrorRef* error);
[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKDuplicateAgendasRequest& request, PFErrorRef* error);
[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKDeleteAgendasRequest& request, PFErrorRef* error);
[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKIngestAgendaRequest& request, PFErrorRef* error);
[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKDownloadAgendaRequest& request, PFErrorRef* error);
[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKEvictAgendaRequest& request, PFErrorRef* error);
[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKMigrateAgendasToCloudRequest& request, PFErrorRef* error);
[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKResolveMassAgendaCloudMigrationRequest& request,
                                                   PFErrorRef* error);
[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKResolveUbiquityContainerDifferencesRequest& request,
                                                   PFErrorRef* error);
[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKFetchAgendaDescriptorsRequest& request, PFErrorRef* error);
[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKObserveAgendaDescriptorsRequest& request,
                                                   PFErrorRef* error);
[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKObserveAgendaMigrationAvailabilityRequest& request,
                                                   PFErrorRef* error);
[[nodiscard]] bool mxk_validateAgendaRequestFields(const MXKExecuteAgendaInBackgroundRequest& request,
                                                   PFErrorRef* error);

template <class Request>
[[nodiscard]] bool mxk_validateAgendaRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  if (!MXKMentorixTaskOperation::validateRequestOfClass<Request>(request, error)) return false;
  return mxk_validateAgendaRequestFields(static_cast<const Request&>(*request), error);
}

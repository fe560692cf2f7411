#pragma once
// The daemon's handler of MXKResolveUbiquityContainerDifferencesRequest: the
// cloud library works only while the app and the daemon see the same cloud
// container. Equal URLs (the same text, compared after standardising the
// paths: "." and ".." resolved, a trailing slash kept) or both absent end
// the operation without a result. A difference is logged and ends the
// daemon's process with status 0 through the process primitives, so the
// next launch reads the container anew; the client sees its connection end.
//
// Only an admin session of the daemon's own user may end the process: a
// request without a session, or over a connection of another user, ends
// with error 18 ("operation not available for user") instead.

#include <memory>
#include <optional>

#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"
#include "platform/foundation/PFURL.h"

class MXKResolveUbiquityContainerDifferencesOperation : public MXKAgendaTaskOperation {
 public:
  explicit MXKResolveUbiquityContainerDifferencesOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKAgendaTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return mxk_validateAgendaRequest<MXKResolveUbiquityContainerDifferencesRequest>(request, error);
  }

  // Whether the two container URLs name the same container for this check.
  static bool containersAgree(const std::optional<PFURL>& daemon, const std::optional<PFURL>& client);

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};

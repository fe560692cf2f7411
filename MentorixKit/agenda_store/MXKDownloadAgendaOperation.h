#pragma once
// The daemon's handler of MXKDownloadAgendaRequest: asks the platform for a
// cloud agenda's contents and stays open until the store lists the agenda
// as downloaded. Progress: total 100, completed the download percentage
// reached (truncated), 100 at the end; it ends without a result object.
//
// It keeps the store listing its sources for its own run. When nobody else
// keeps the store listing, the first list is still to come: the operation
// waits for it (at most kMXKDownloadAgendaFirstListingTimeout seconds, on
// the timer primitives; error 51 after that) before it looks the agenda up.
// An agenda that is here already ends the operation at once. It ends once:
// downloaded, refused (49, 51 or the platform's error) or cancelled (404);
// whatever comes after the end is ignored.

#include <memory>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaDescriptor.h"
#include "MentorixKit/agenda_store/MXKAgendaTaskOperation.h"
#include "platform/lessonarykit/LSKCancelable.h"
#include "platform/publish/AnyCancellable.h"

inline constexpr double kMXKDownloadAgendaFirstListingTimeout = kMXKAgendaFirstListingTimeout;

class MXKDownloadAgendaOperation : public MXKAgendaTaskOperation {
 public:
  explicit MXKDownloadAgendaOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKAgendaTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
    return mxk_validateAgendaRequest<MXKDownloadAgendaRequest>(request, error);
  }

  // Applies one listed descriptor of the requested agenda.
  void updateWith(const MXKAgendaDescriptor& descriptor);

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void operationWillFinish() override;

 private:
  void startDownloading();
  void firstListingTimedOut();

  std::string identifier_;
  bool startRequested_ = false;
  std::vector<pub::AnyCancellable> subscriptions_;  // main thread
  LSKCancelableRef firstListingTimer_;              // main thread
};

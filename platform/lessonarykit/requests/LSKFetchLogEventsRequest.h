#pragma once
// Asks a student device for its log events after a date. The session token
// names the device-side session the cursor belongs to; a device that has
// started another session since answers from that session's start.

#include <optional>
#include <string>

#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKFetchLogEventsRequest : public KXTTaskRequest {
 public:
  LSKFetchLogEventsRequest() = default;
  PF_CODED_FIELDS(LSKFetchLogEventsRequest)

 public:
  const std::optional<PFDate>& cursorDate() const { return cursorDate_; }
  void setCursorDate(std::optional<PFDate> value) { cursorDate_ = std::move(value); }
  const std::optional<std::string>& sessionToken() const { return sessionToken_; }
  void setSessionToken(std::optional<std::string> value) { sessionToken_ = std::move(value); }

  std::string whitelistedClassForResultObject() const override { return "LSKFetchLogEventsResultObject"; }
  // The event-log store keeps the answer's bytes as the device sent them.
  bool keepsResultArchive() const override { return true; }
  std::string description() const override;

 private:
  std::optional<PFDate> cursorDate_;
  std::optional<std::string> sessionToken_;
};

#pragma once
// Makes a student device cast its screen over one of its routes (a route
// UID it reported in availableBeamcastRoutes), with the code the receiver
// shows when it needs one; without a route it stops casting. With
// suppressPasscodePrompt the device never asks its own user for a missing
// code: it fails with LSK error 128 so the teacher can be asked.

#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskRequest.h"

class LSKSetBeamcastRouteRequest : public KXTTaskRequest {
 public:
  LSKSetBeamcastRouteRequest() = default;
  PF_CODED_FIELDS(LSKSetBeamcastRouteRequest)

 public:
  const std::optional<std::string>& routeUID() const { return routeUID_; }
  void setRouteUID(std::optional<std::string> value) { routeUID_ = std::move(value); }
  const std::optional<std::string>& password() const { return password_; }
  void setPassword(std::optional<std::string> value) { password_ = std::move(value); }
  bool suppressPasscodePrompt() const { return suppressPasscodePrompt_; }
  void setSuppressPasscodePrompt(bool value) { suppressPasscodePrompt_ = value; }
  std::string description() const override;

 private:
  std::optional<std::string> routeUID_;
  std::optional<std::string> password_;
  bool suppressPasscodePrompt_ = false;
};

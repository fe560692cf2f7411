#pragma once
// Makes a student device cast its screen over one of its routes (a route
// UID it reported in availableBeamcastRoutes), with the code the receiver
// shows when it needs one.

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
  const std::optional<std::string>& beamcastPIN() const { return beamcastPIN_; }
  void setBeamcastPIN(std::optional<std::string> value) { beamcastPIN_ = std::move(value); }
  std::string description() const override;

 private:
  std::optional<std::string> routeUID_;
  std::optional<std::string> beamcastPIN_;
};

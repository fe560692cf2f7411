#pragma once
// What the relay class-session path needs from the rest of the daemon: the
// relay primitives (class-management and task-framework sides), the address
// translator, the network power primitives, the students, the teacher's
// account and identifier, the session token, the class session and whether
// the network is reachable and remote learning supported. Every value is
// observable under its name ("mentorixVorelID", "mentorixIdentifier",
// "classSessionIdentifier", "isNetworkReachable", "supportsRemoteLearning").
// Main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/foundation/PFObservable.h"
#include "platform/kestrix/KXTNetworkPowerPrimitives.h"
#include "platform/kestrix/KXTRelayonPrimitives.h"
#include "platform/lessonarykit/relay/LSKRelayonAddressTranslator.h"
#include "platform/lessonarykit/relay/LSKRelayonPrimitives.h"

class MXKStudentProviding;

class MXKRelayonRequirements : public PFObservable {
 public:
  static constexpr const char* kMentorixVorelIDKey = "mentorixVorelID";
  static constexpr const char* kMentorixIdentifierKey = "mentorixIdentifier";
  static constexpr const char* kClassSessionIdentifierKey = "classSessionIdentifier";
  static constexpr const char* kNetworkReachableKey = "isNetworkReachable";
  static constexpr const char* kSupportsRemoteLearningKey = "supportsRemoteLearning";

  virtual std::shared_ptr<LSKRelayonPrimitives> lskRelayonPrimitives() const = 0;
  virtual std::shared_ptr<LSKRelayonAddressTranslator> lskRelayonAddressTranslator() const = 0;
  virtual std::shared_ptr<KXTRelayonPrimitives> kxtRelayonPrimitives() const = 0;
  virtual std::shared_ptr<KXTNetworkPowerPrimitives> kxtNetworkPowerPrimitives() const = 0;
  virtual std::shared_ptr<const MXKStudentProviding> studentProvider() const = 0;
  virtual std::optional<std::string> mentorixVorelID() const = 0;
  virtual std::optional<std::string> mentorixIdentifier() const = 0;
  virtual std::optional<std::string> sessionToken() const = 0;
  virtual FWFControlSessionIdentifierRef classSessionIdentifier() const = 0;
  virtual bool isNetworkReachable() const = 0;
  virtual bool supportsRemoteLearning() const = 0;

  // The values above as observation reads them.
  PFValue valueForKey(std::string_view key) const override;
};

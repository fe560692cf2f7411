/*
 * Declares the abstract source from which library code fetches its services: MXK keeps one
 * installed object, and callers reach a service through MXK::P() and then the slot's accessor.
 * Since a slot may be null, the result has to be tested before it is used, and a nested family
 * such as UI()->image() needs a test at both steps. The accessors return shared pointers, so a
 * caller may hold a service beyond the call.
 */
#pragma once
// The one bundle of platform services a process installs with
// MXK::setUpWithPrimitives. A slot that answers nothing is a service that
// does nothing: callers skip the call and read zero, false or nothing.

#include <memory>

#include "platform/kestrix/KXTNetworkPowerPrimitives.h"
#include "platform/lessonarykit/configuration/LSKFeatureDataStore.h"
#include "platform/lessonarykit/LSKTimerPrimitives.h"

// Forward declarations are enough to pass these pointers around; code that calls into a service
// must include that service's own header.
class MXKUIPrimitives;
class MXKUserDefaultsPrimitives;
class MXKOSVariantPrimitives;
class MXKFileSystemPrimitives;
class MXKProcessPrimitives;
class MXKUserNotificationPrimitives;
class MXKTimerPrimitives;
class MXKPlatformPrimitives;
class MXKWorkspacePrimitives;
class MXKAnalyticsPrimitives;
class MXKNetworkPermissionPrimitives;
class MXKQPFPrimitives;
class MXKVorelIDAuthenticationPrimitives;
class MXKDisplayScalePrimitives;

class MXKPrimitives {
 public:
  virtual ~MXKPrimitives() = default;
  // Null in a process that supplies no interface, which mxk_decodeImageForKey treats as having no
  // image.
  virtual std::shared_ptr<MXKUIPrimitives> UI() = 0;
  virtual std::shared_ptr<MXKUserDefaultsPrimitives> userDefaults() = 0;
  virtual std::shared_ptr<MXKOSVariantPrimitives> OSVariant() = 0;
  virtual std::shared_ptr<MXKFileSystemPrimitives> fileSystem() = 0;
  virtual std::shared_ptr<MXKProcessPrimitives> process() = 0;
  virtual std::shared_ptr<MXKUserNotificationPrimitives> userNotification() = 0;
  // A separate service from timer() below: the two return unrelated interface types and can't be
  // swapped.
  virtual std::shared_ptr<MXKTimerPrimitives> mxkTimer() = 0;
  virtual std::shared_ptr<MXKPlatformPrimitives> platform() = 0;
  virtual std::shared_ptr<MXKWorkspacePrimitives> workspace() = 0;
  virtual std::shared_ptr<MXKAnalyticsPrimitives> analytics() = 0;
  virtual std::shared_ptr<MXKNetworkPermissionPrimitives> networkPermission() = 0;
  virtual std::shared_ptr<MXKQPFPrimitives> QPF() = 0;
  virtual std::shared_ptr<MXKVorelIDAuthenticationPrimitives> vorelIDAuthentication() = 0;
  virtual std::shared_ptr<MXKDisplayScalePrimitives> displayScale() = 0;
  virtual std::shared_ptr<LSKTimerPrimitives> timer() = 0;
  virtual std::shared_ptr<LSKFeatureDataStoreProtocol> featureDataStore() = 0;
  virtual std::shared_ptr<KXTNetworkPowerPrimitives> networkPower() = 0;
};

/*
 * Bundles the services behind one object: a caller asks an accessor for a service and receives a
 * shared pointer, which keeps that service alive even if the bundle is destroyed first. Each slot
 * is one member, and there are no setters, so replacing a service means building another bundle.
 * An accessor with a default may write to its member while reading it, so it cannot be treated as
 * a plain getter.
 */
#pragma once
// The standard primitives. Injected objects are kept as given and never
// replaced. Slots with a default make it on their first read and keep it;
// the workspace, analytics, network-permission, QPF, account-authentication
// and display-scale slots stay empty unless injected. The timer, feature
// data store and network-power slots always hold the class-management
// framework's defaults. Not thread-safe: two
// first reads of one slot must not overlap.

#include <memory>

#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKConcretePrimitives : public PFObject, public MXKPrimitives {
 public:
  // Injects nothing. The slots with defaults still work, while workspace() and the five inline
  // accessors after it return null for the object's whole life.
  MXKConcretePrimitives();
  // A null argument means "not injected". For UI, file system, timer, user notification and
  // platform it selects the default on first read; for the other six it leaves the accessor
  // returning null. The parameter order differs from the order of the members below, so go by the
  // types when adding an argument.
  MXKConcretePrimitives(std::shared_ptr<MXKUIPrimitives> UIPrimitives,
                        std::shared_ptr<MXKWorkspacePrimitives> workspacePrimitives,
                        std::shared_ptr<MXKAnalyticsPrimitives> analyticsPrimitives,
                        std::shared_ptr<MXKNetworkPermissionPrimitives> networkPermissionPrimitives,
                        std::shared_ptr<MXKQPFPrimitives> QPFPrimitives,
                        std::shared_ptr<MXKVorelIDAuthenticationPrimitives> vorelIDAuthenticationPrimitives,
                        std::shared_ptr<MXKDisplayScalePrimitives> displayScalePrimitives,
                        std::shared_ptr<MXKFileSystemPrimitives> fileSystemPrimitives,
                        std::shared_ptr<MXKTimerPrimitives> mxkTimerPrimitives,
                        std::shared_ptr<MXKUserNotificationPrimitives> userNotificationPrimitives,
                        std::shared_ptr<MXKPlatformPrimitives> platformPrimitives);
  ~MXKConcretePrimitives() override;

  std::shared_ptr<MXKUIPrimitives> UI() override;
  std::shared_ptr<MXKUserDefaultsPrimitives> userDefaults() override;
  std::shared_ptr<MXKOSVariantPrimitives> OSVariant() override;
  std::shared_ptr<MXKFileSystemPrimitives> fileSystem() override;
  std::shared_ptr<MXKProcessPrimitives> process() override;
  std::shared_ptr<MXKUserNotificationPrimitives> userNotification() override;
  std::shared_ptr<MXKTimerPrimitives> mxkTimer() override;
  std::shared_ptr<MXKPlatformPrimitives> platform() override;
  // Hands back the injected pointer or null and never creates anything, so callers must check the
  // result before using it. The inline accessors down to displayScale() behave the same way.
  std::shared_ptr<MXKWorkspacePrimitives> workspace() override { return workspace_; }
  std::shared_ptr<MXKAnalyticsPrimitives> analytics() override { return analytics_; }
  std::shared_ptr<MXKNetworkPermissionPrimitives> networkPermission() override { return networkPermission_; }
  std::shared_ptr<MXKQPFPrimitives> QPF() override { return QPF_; }
  std::shared_ptr<MXKVorelIDAuthenticationPrimitives> vorelIDAuthentication() override {
    return vorelIDAuthentication_;
  }
  std::shared_ptr<MXKDisplayScalePrimitives> displayScale() override { return displayScale_; }
  // Separate from mxkTimer(): it has its own slot and interface type, and injecting
  // mxkTimerPrimitives does not change what this returns.
  std::shared_ptr<LSKTimerPrimitives> timer() override;
  std::shared_ptr<LSKFeatureDataStoreProtocol> featureDataStore() override;
  std::shared_ptr<KXTNetworkPowerPrimitives> networkPower() override;

 private:
  // Members are initialised in this order whatever the constructor's list says. The list follows
  // it now, so a member moved here should be moved there too.
  std::shared_ptr<MXKUIPrimitives> UI_;
  // No constructor parameter fills this slot, nor OSVariant_ or process_; their objects come from
  // the default made on first read.
  std::shared_ptr<MXKUserDefaultsPrimitives> userDefaults_;
  std::shared_ptr<MXKOSVariantPrimitives> OSVariant_;
  std::shared_ptr<MXKFileSystemPrimitives> fileSystem_;
  std::shared_ptr<MXKProcessPrimitives> process_;
  std::shared_ptr<MXKUserNotificationPrimitives> userNotification_;
  std::shared_ptr<MXKTimerPrimitives> mxkTimer_;
  std::shared_ptr<MXKPlatformPrimitives> platform_;
  std::shared_ptr<MXKWorkspacePrimitives> workspace_;
  std::shared_ptr<MXKAnalyticsPrimitives> analytics_;
  std::shared_ptr<MXKNetworkPermissionPrimitives> networkPermission_;
  std::shared_ptr<MXKQPFPrimitives> QPF_;
  std::shared_ptr<MXKVorelIDAuthenticationPrimitives> vorelIDAuthentication_;
  std::shared_ptr<MXKDisplayScalePrimitives> displayScale_;
  std::shared_ptr<LSKTimerPrimitives> timer_;
  std::shared_ptr<LSKFeatureDataStoreProtocol> featureDataStore_;
  std::shared_ptr<KXTNetworkPowerPrimitives> networkPower_;
};

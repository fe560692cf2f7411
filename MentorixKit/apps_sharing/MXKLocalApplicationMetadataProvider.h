#pragma once
// Keeps the list of this computer's installed apps (short infos) current, as
// the local student daemon reports it: a subscription to the device property
// of installed-application infos (restarted 1 s after it ends, whatever the
// reason) and a fetch of its current value. A change notification is newer
// than a fetch in flight, which it cancels. `table` is rebuilt before
// `applicationInfos` (observable key "applicationInfos") changes, so
// observers find it current. An answer of an unexpected class from the
// daemon is logged and dropped like a failed fetch. Main thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFValue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/values/LSKApplicationInfo.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

using MXKApplicationInfoRef = std::shared_ptr<LSKApplicationInfo>;

class MXKLocalApplicationMetadataProvider : public PFObject, public PFObservable {
 public:
  static constexpr double kSubscriptionRestartDelay = 1.0;

  // Made once with the shared student-daemon proxy; monitors for the life of
  // the process.
  static const std::shared_ptr<MXKLocalApplicationMetadataProvider>& sharedProvider();
  // Starts monitoring at once. The performer posts the property changes
  // (as the notification's object) when it is an object.
  static std::shared_ptr<MXKLocalApplicationMetadataProvider> providerWithRequestPerformer(
      std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);
  explicit MXKLocalApplicationMetadataProvider(std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);
  ~MXKLocalApplicationMetadataProvider() override;

  const std::shared_ptr<LSKRequestPerformingProtocol>& requestPerformer() const { return requestPerformer_; }
  // Distinct by value, in the order reported.
  const std::vector<MXKApplicationInfoRef>& applicationInfos() const { return applicationInfos_; }
  const std::map<std::string, MXKApplicationInfoRef>& table() const { return table_; }
  MXKApplicationInfoRef applicationInfoForBundleIdentifier(const std::string& bundleIdentifier) const;
  bool isApplicationWithBundleIdentifierInstalled(const std::string& bundleIdentifier) const {
    return applicationInfoForBundleIdentifier(bundleIdentifier) != nullptr;
  }

  void startMonitoring();
  void stopMonitoring();
  bool isMonitoring() const { return monitoring_; }
  const std::shared_ptr<KXTRemoteTaskOperation>& applicationInfoSubscriptionOperation() const { return subscription_; }
  const std::shared_ptr<KXTRemoteTaskOperation>& fetchApplicationInfosOperation() const { return fetch_; }

  PFValue valueForKey(std::string_view key) const override;

 private:
  void startApplicationInfoSubscriptionOperation();
  void applicationInfoSubscriptionOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void fetchApplicationInfos();
  void fetchApplicationInfosOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void devicePropertiesDidChange(const PFValue::Dictionary& userInfo);
  void processApplicationInfoValue(const PFValue& value);

  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::vector<MXKApplicationInfoRef> applicationInfos_;
  std::map<std::string, MXKApplicationInfoRef> table_;
  std::shared_ptr<KXTRemoteTaskOperation> subscription_;
  std::shared_ptr<KXTRemoteTaskOperation> fetch_;
  PFCancelableRef notificationObservation_;
  PFCancelableRef restart_;
  bool monitoring_ = false;
};

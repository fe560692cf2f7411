#pragma once
// This computer's apps as full records: the apps of the given bundle
// identifiers (all apps without a list) that the metadata provider reports as
// installed, fetched from the local student daemon when their info is new or
// changed, dropped without a request when they are removed, and published as
// `applications` (observable key "applications"), which changes only when a
// record is added, replaced or removed. A newer change of the infos cancels
// an older fetch. Main thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKFetchLocalApplicationsOperation.h"
#include "MentorixKit/apps_sharing/MXKLocalApplicationMetadataProvider.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

// One bundle identifier's record and the info it was made from.
class MXKLocalApplicationShell {
 public:
  const MXKApplicationInfoRef& info() const { return info_; }
  const MXKApplicationRef& application() const { return application_; }
  void setApplicationInfo(MXKApplicationRef application, MXKApplicationInfoRef info) {
    application_ = std::move(application);
    info_ = std::move(info);
  }
  void clear() { setApplicationInfo(nullptr, nullptr); }

 private:
  MXKApplicationInfoRef info_;
  MXKApplicationRef application_;
};

class MXKLocalApplicationProvider : public PFObject, public PFObservable {
 public:
  // The web browser and the books app of this platform, over the shared
  // student-daemon proxy and metadata provider; made once.
  static const std::shared_ptr<MXKLocalApplicationProvider>& navigableApplicationProvider();
  // `bundleIdentifiers` nothing: every installed app. Checks the metadata
  // provider's current infos at once.
  static std::shared_ptr<MXKLocalApplicationProvider> providerWithBundleIdentifiers(
      std::optional<std::vector<std::string>> bundleIdentifiers,
      std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
      std::shared_ptr<MXKLocalApplicationMetadataProvider> metadataProvider);

  MXKLocalApplicationProvider(std::optional<std::vector<std::string>> bundleIdentifiers,
                              std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                              std::shared_ptr<MXKLocalApplicationMetadataProvider> metadataProvider);
  ~MXKLocalApplicationProvider() override;

  bool wantsPublishAllApplications() const { return wantsPublishAllApplications_; }
  const std::vector<MXKApplicationRef>& applications() const { return applications_; }
  const std::map<std::string, MXKLocalApplicationShell>& shellsByBundleIdentifier() const { return shells_; }
  const std::shared_ptr<MXKFetchLocalApplicationsOperation>& fetchApplicationsOperation() const { return fetch_; }
  const std::shared_ptr<MXKLocalApplicationMetadataProvider>& metadataProvider() const { return metadataProvider_; }

  PFValue valueForKey(std::string_view key) const override;

 private:
  void startObserving();
  void checkForUpdatedApplicationInfos();
  void fetchApplicationsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void updateApplications();

  bool wantsPublishAllApplications_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<MXKLocalApplicationMetadataProvider> metadataProvider_;
  std::map<std::string, MXKLocalApplicationShell> shells_;
  std::vector<MXKApplicationRef> applications_;
  std::shared_ptr<MXKFetchLocalApplicationsOperation> fetch_;
  PFCancelableRef infosObservation_;
};

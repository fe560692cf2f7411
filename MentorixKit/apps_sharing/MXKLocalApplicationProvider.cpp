/*
 * Turns the infos of installed apps into published records by keeping a shell per bundle
 * identifier and fetching just those whose info differs from the shell's. A change of the metadata
 * provider's infos runs checkForUpdatedApplicationInfos, which clears shells of removed apps and
 * queues one fetch for the rest. The fetch's finish handler fills the shells, and
 * updateApplications rebuilds the published list from them. The shells are the shared state: what
 * a shell holds decides what the next pass asks for, so they are filled only from a fetch that
 * succeeded.
 */
#include "MentorixKit/apps_sharing/MXKLocalApplicationProvider.h"

#include <set>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTOperationQueue.h"

namespace {
// The vector makes the factory's optional engaged even if it is empty, so this provider does not
// go into publish-all mode.
std::vector<std::string> navigableBundleIdentifierList() {
  const auto identifiers = MXKNavigableBundleIdentifiers();
  return {identifiers.begin(), identifiers.end()};
}
}  // namespace

const std::shared_ptr<MXKLocalApplicationProvider>& MXKLocalApplicationProvider::navigableApplicationProvider() {
  PF_ASSERT_MAIN_THREAD();
  // Built on the first call and kept from then on; later calls return the same provider with its
  // observation already running.
  static const auto provider =
      providerWithBundleIdentifiers(navigableBundleIdentifierList(), MXKStudentDaemonProxy::sharedProxy(),
                                    MXKLocalApplicationMetadataProvider::sharedProvider());
  return provider;
}

std::shared_ptr<MXKLocalApplicationProvider> MXKLocalApplicationProvider::providerWithBundleIdentifiers(
    std::optional<std::vector<std::string>> bundleIdentifiers,
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
    std::shared_ptr<MXKLocalApplicationMetadataProvider> metadataProvider) {
  auto provider = std::make_shared<MXKLocalApplicationProvider>(std::move(bundleIdentifiers), std::move(requestPerformer),
                                                                std::move(metadataProvider));
  // Observing cannot start in the constructor, because a shared pointer to the object can be had
  // only once one owns it.
  provider->startObserving();
  return provider;
}

// Each listed identifier gets an empty shell up front, and a repeated one shares it: "a", "b", "a"
// makes two shells. Without a list the table starts empty and is filled from the infos.
MXKLocalApplicationProvider::MXKLocalApplicationProvider(std::optional<std::vector<std::string>> bundleIdentifiers,
                                                         std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer,
                                                         std::shared_ptr<MXKLocalApplicationMetadataProvider> metadataProvider)
    : wantsPublishAllApplications_(!bundleIdentifiers),
      requestPerformer_(std::move(requestPerformer)),
      metadataProvider_(std::move(metadataProvider)) {
  PF_PARAMETER_ASSERT(requestPerformer_ != nullptr);
  PF_PARAMETER_ASSERT(metadataProvider_ != nullptr);
  if (bundleIdentifiers)
    for (const auto& bundleIdentifier : *bundleIdentifiers) shells_[bundleIdentifier];
}

MXKLocalApplicationProvider::~MXKLocalApplicationProvider() {
  // Nobody is left to take the result; the finish handler holds a weak reference and would find
  // nothing.
  if (fetch_) fetch_->cancel();
}

PFValue MXKLocalApplicationProvider::valueForKey(std::string_view key) const {
  if (key != "applications") return PFValue();
  PFValue::Array applications;
  for (const auto& application : applications_) applications.emplace_back(application);
  return PFValue(std::move(applications));
}

void MXKLocalApplicationProvider::startObserving() {
  std::weak_ptr<MXKLocalApplicationProvider> weak = sharedAs<MXKLocalApplicationProvider>();
  // The weak capture avoids a cycle, since this object owns the metadata provider that holds the
  // handler.
  infosObservation_ =
      metadataProvider_->addObserver("applicationInfos", PFKeyValueObservingOptionInitial, [weak](const PFKeyValueChange&) {
        if (auto self = weak.lock()) self->checkForUpdatedApplicationInfos();
      });
}

void MXKLocalApplicationProvider::checkForUpdatedApplicationInfos() {
  PF_ASSERT_MAIN_THREAD();
  // Moving the pointer out empties fetch_ before the cancel, so a finish event of the old fetch no
  // longer matches and is ignored. Nothing is lost: its infos never reached the shells, so the
  // comparison below picks them up again.
  if (auto fetch = std::move(fetch_)) fetch->cancel();
  // Shells are added here but not erased, so a removed app leaves an empty shell that is used
  // again if the app returns.
  if (wantsPublishAllApplications_)
    for (const auto& info : metadataProvider_->applicationInfos())
      if (!info->bundleIdentifier().empty()) shells_[info->bundleIdentifier()];
  bool removed = false;
  std::vector<MXKApplicationInfoRef> toFetch;
  // A shell with an info but no current one is cleared. A current info that is new or unequal is
  // fetched, and the old record stays published until the new one arrives. Equal infos, or none on
  // both sides, need nothing.
  for (auto& [bundleIdentifier, shell] : shells_) {
    auto current = metadataProvider_->applicationInfoForBundleIdentifier(bundleIdentifier);
    if (shell.info() && !current) {
      shell.clear();
      removed = true;
    } else if (current && !(shell.info() && shell.info()->isEqual(*current))) {
      toFetch.push_back(current);
    }
  }
  // Removals are published now, as there may be no fetch to do it later.
  if (removed) updateApplications();
  if (toFetch.empty()) return;
  auto fetch = std::make_shared<MXKFetchLocalApplicationsOperation>(std::move(toFetch), requestPerformer_);
  fetch_ = fetch;
  std::weak_ptr<MXKLocalApplicationProvider> weak = sharedAs<MXKLocalApplicationProvider>();
  fetch->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weak.lock()) self->fetchApplicationsOperationDidFinish(operation);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetch);
}

void MXKLocalApplicationProvider::fetchApplicationsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // A fetch that a newer pass has replaced must not write its older records into the shells.
  if (operation != fetch_) return;
  fetch_.reset();
  // The shells keep their old infos, so the next change of the infos compares unequal and asks
  // again.
  if (auto error = operation->error()) {
    mxk_lessonaryGeneral().error("Fetch local applications operation failed: %{public}@", PFVerboseDescription(error));
    return;
  }
  auto records = std::dynamic_pointer_cast<MXKLocalApplicationRecords>(operation->resultObject());
  if (!records) return;
  // The info is stored with its record, which makes it the basis of the next comparison. The
  // lookup uses find so that an identifier without a shell is skipped and not added.
  for (const auto& [info, application] : records->entries()) {
    auto shell = shells_.find(info->bundleIdentifier());
    if (shell != shells_.end()) shell->second.setApplicationInfo(application, info);
  }
  updateApplications();
}

// A replaced record counts as a change even when it equals the old one (a
// new version of an app keeps its name): records are compared by identity.
void MXKLocalApplicationProvider::updateApplications() {
  // Walking the map gives the list in order of bundle identifier, not in the order reported.
  std::vector<MXKApplicationRef> applications;
  for (const auto& [bundleIdentifier, shell] : shells_)
    if (shell.application()) applications.push_back(shell.application());
  const std::set<MXKApplicationRef> now(applications.begin(), applications.end());
  const std::set<MXKApplicationRef> before(applications_.begin(), applications_.end());
  if (now == before) return;
  setValueAnnouncing("applications", applications_, std::move(applications));
}

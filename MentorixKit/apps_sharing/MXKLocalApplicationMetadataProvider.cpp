/*
 * Keeps a current list of the device's installed application infos, plus a table of them by bundle
 * identifier. A long-running subscription asks for change notifications, while a separate fetch
 * reads the value as it stands. The notification and fetch paths both end in
 * processApplicationInfoValue, which replaces list and table together only when the content
 * differs. The subscription's own result is not used: its end just leads to a delayed restart,
 * which fetches again. Operation callbacks hold the provider weakly and are matched against the
 * current operation, so late answers change nothing.
 */
#include "MentorixKit/apps_sharing/MXKLocalApplicationMetadataProvider.h"

#include <algorithm>

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/requests/LSKDevicePropertyNotificationSubscriptionRequest.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesRequest.h"
#include "platform/lessonarykit/requests/LSKFetchDevicePropertiesResultObject.h"

namespace {
// Compares by content, not by pointer, because each answer is parsed into new objects.
bool metadataContainsInfo(const std::vector<MXKApplicationInfoRef>& infos, const LSKApplicationInfo& info) {
  return std::any_of(infos.begin(), infos.end(), [&](const auto& other) { return other->isEqual(info); });
}

// Order is ignored: {A, B} equals {B, A}. Checking one direction is enough only because the sizes
// match and neither list holds duplicates; {A, A} against {A, B} would wrongly pass.
// processApplicationInfoValue keeps duplicates out.
bool metadataSameInfos(const std::vector<MXKApplicationInfoRef>& a, const std::vector<MXKApplicationInfoRef>& b) {
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&](const auto& info) { return metadataContainsInfo(b, *info); });
}
}  // namespace

const std::shared_ptr<MXKLocalApplicationMetadataProvider>& MXKLocalApplicationMetadataProvider::sharedProvider() {
  PF_ASSERT_MAIN_THREAD();
  static const auto provider = providerWithRequestPerformer(MXKStudentDaemonProxy::sharedProxy());
  return provider;
}

std::shared_ptr<MXKLocalApplicationMetadataProvider> MXKLocalApplicationMetadataProvider::providerWithRequestPerformer(
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer) {
  auto provider = std::make_shared<MXKLocalApplicationMetadataProvider>(std::move(requestPerformer));
  // Monitoring starts here and not in the constructor, since it takes shared and weak references
  // to the provider, which need an owning shared_ptr to exist first.
  provider->startMonitoring();
  return provider;
}

MXKLocalApplicationMetadataProvider::MXKLocalApplicationMetadataProvider(
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer)
    : requestPerformer_(std::move(requestPerformer)) {
  PF_PARAMETER_ASSERT(requestPerformer_ != nullptr);
}

MXKLocalApplicationMetadataProvider::~MXKLocalApplicationMetadataProvider() {
  if (subscription_) subscription_->cancel();
  if (fetch_) fetch_->cancel();
}

// Gives null for an unknown identifier, and for infos without an identifier, which the table
// leaves out.
MXKApplicationInfoRef MXKLocalApplicationMetadataProvider::applicationInfoForBundleIdentifier(
    const std::string& bundleIdentifier) const {
  auto found = table_.find(bundleIdentifier);
  return found == table_.end() ? nullptr : found->second;
}

// Any key but "applicationInfos" gives a null value. The list may hold more than the table: infos
// with an empty or repeated bundle identifier appear here too.
PFValue MXKLocalApplicationMetadataProvider::valueForKey(std::string_view key) const {
  if (key != "applicationInfos") return PFValue();
  PFValue::Array infos;
  for (const auto& info : applicationInfos_) infos.emplace_back(info);
  return PFValue(std::move(infos));
}

void MXKLocalApplicationMetadataProvider::startMonitoring() {
  PF_ASSERT_MAIN_THREAD();
  // A second start would otherwise register another observation and replace a running subscription
  // without cancelling it.
  if (monitoring_) return;
  monitoring_ = true;
  std::weak_ptr<MXKLocalApplicationMetadataProvider> weak = sharedAs<MXKLocalApplicationMetadataProvider>();
  notificationObservation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      LSKDevicePropertiesDidChangeNotificationName, std::dynamic_pointer_cast<PFObject>(requestPerformer_), nullptr,
      [weak](const PFNotification& notification) {
        if (auto self = weak.lock()) self->devicePropertiesDidChange(notification.userInfo);
      });
  startApplicationInfoSubscriptionOperation();
}

void MXKLocalApplicationMetadataProvider::stopMonitoring() {
  PF_ASSERT_MAIN_THREAD();
  // Cleared before the cancels below, so that the end of the cancelled subscription does not
  // schedule a restart. The list and table keep their last content.
  monitoring_ = false;
  notificationObservation_.reset();
  restart_.reset();
  if (auto subscription = std::move(subscription_)) subscription->cancel();
  if (auto fetch = std::move(fetch_)) fetch->cancel();
}

void MXKLocalApplicationMetadataProvider::startApplicationInfoSubscriptionOperation() {
  restart_.reset();
  auto request = std::make_shared<LSKDevicePropertyNotificationSubscriptionRequest>();
  request->setPropertyKeys(std::vector<std::string>{LSKDeviceInstalledApplicationInfoKey});
  auto subscription = requestPerformer_->operationForRequest(request);
  // Stored before the operation is queued, because the finish handler accepts only the operation
  // held here.
  subscription_ = subscription;
  std::weak_ptr<MXKLocalApplicationMetadataProvider> weak = sharedAs<MXKLocalApplicationMetadataProvider>();
  subscription->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weak.lock()) self->applicationInfoSubscriptionOperationDidFinish(operation);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(subscription);
  // The fetch supplies the starting value and, after a restart, picks up changes made while no
  // subscription was running.
  fetchApplicationInfos();
}

void MXKLocalApplicationMetadataProvider::applicationInfoSubscriptionOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  // One that stopMonitoring ended, or that a newer one replaced, is no
  // reason to start another.
  if (!monitoring_ || operation != subscription_) return;
  subscription_.reset();
  mxk_lessonaryGeneral().error(
      "Application info subscription operation unexpectedly finished. Starting a new one after a delay. Error: %{public}@",
      PFVerboseDescription(operation->error()));
  std::weak_ptr<MXKLocalApplicationMetadataProvider> weak = sharedAs<MXKLocalApplicationMetadataProvider>();
  // The delay keeps a subscription that fails at once from restarting in a tight loop. The timer
  // is held in restart_ so that stopMonitoring can drop it; the flag is checked again when it
  // fires.
  restart_ = PFRunLoop::main().scheduleTimer(kSubscriptionRestartDelay, [weak] {
    auto self = weak.lock();
    if (self && self->monitoring_) self->startApplicationInfoSubscriptionOperation();
  });
}

void MXKLocalApplicationMetadataProvider::fetchApplicationInfos() {
  // Only the newest fetch counts; moving the pointer out also makes the older one fail the
  // identity check when it finishes.
  if (auto previous = std::move(fetch_)) previous->cancel();
  auto fetch = requestPerformer_->operationForRequest(
      std::make_shared<LSKFetchDevicePropertiesRequest>(std::vector<std::string>{LSKDeviceInstalledApplicationInfoKey}));
  fetch_ = fetch;
  std::weak_ptr<MXKLocalApplicationMetadataProvider> weak = sharedAs<MXKLocalApplicationMetadataProvider>();
  fetch->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak](const std::shared_ptr<KXTOperation>& operation) {
        if (auto self = weak.lock()) self->fetchApplicationInfosOperationDidFinish(operation);
      },
      KXTOperationEventFinished);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetch);
}

void MXKLocalApplicationMetadataProvider::fetchApplicationInfosOperationDidFinish(
    const std::shared_ptr<KXTOperation>& operation) {
  if (operation != fetch_) return;
  fetch_.reset();
  // A failure leaves the last known list in place. Nothing is retried here; the next change
  // notification or subscription restart brings a new value.
  if (auto error = operation->error()) {
    mxk_lessonaryGeneral().error("Failed to fetch application infos: %{public}@", PFVerboseDescription(error));
    return;
  }
  // The daemon is another process: an answer of another kind is its fault,
  // logged and dropped like any failed fetch.
  auto result = std::dynamic_pointer_cast<LSKFetchDevicePropertiesResultObject>(operation->resultObject());
  if (!result) {
    mxk_lessonaryGeneral().error("expected %@, got %@", std::string("LSKFetchDevicePropertiesResultObject"),
                                 operation->resultObject() ? operation->resultObject()->className()
                                                           : std::string("(null)"));
    return;
  }
  // The operation can succeed and still carry an error for this one property, so it is checked
  // separately.
  PFErrorRef error;
  PFValue value = result->valueForPropertyKey(LSKDeviceInstalledApplicationInfoKey, &error);
  if (error) {
    mxk_lessonaryGeneral().error("Device property result object contains error for application infos key: %{public}@",
                                 PFVerboseDescription(error));
    return;
  }
  processApplicationInfoValue(value);
}

void MXKLocalApplicationMetadataProvider::devicePropertiesDidChange(const PFValue::Dictionary& userInfo) {
  auto found = userInfo.find(LSKDeviceInstalledApplicationInfoKey);
  if (found == userInfo.end()) return;
  // The notification already carries a value, so a fetch still under way is dropped lest an older
  // answer overwrite it.
  if (auto fetch = std::move(fetch_)) fetch->cancel();
  processApplicationInfoValue(found->second);
}

void MXKLocalApplicationMetadataProvider::processApplicationInfoValue(const PFValue& value) {
  const PFValue::Array* array = value.arrayValue();
  // Null counts as an empty list and clears what is held, whereas a value of another type is
  // ignored and changes nothing.
  if (!array && !value.isNull()) {
    mxk_lessonaryGeneral().error("Ignoring application infos that are not a list: %@", value.description());
    return;
  }
  std::vector<MXKApplicationInfoRef> infos;
  if (array) {
    for (const PFValue& entry : *array) {
      const PFValue::Dictionary* dictionary = entry.dictionaryValue();
      auto info = dictionary ? LSKApplicationInfo::initWithDictionaryRepresentation(*dictionary) : nullptr;
      // Bad entries are skipped one by one and equal infos kept once: A, A, a string, B gives {A,
      // B}.
      if (info && !metadataContainsInfo(infos, *info)) infos.push_back(std::move(info));
    }
  }
  // A mere change of order ends here too: nothing is announced and the old order stays.
  if (metadataSameInfos(infos, applicationInfos_)) return;
  std::map<std::string, MXKApplicationInfoRef> table;
  for (const auto& info : infos)
    if (!info->bundleIdentifier().empty()) table.emplace(info->bundleIdentifier(), info);
  // Replaced before the announcement, so that an observer looking up an identifier in response
  // finds the new table.
  table_ = std::move(table);
  setValueAnnouncing("applicationInfos", applicationInfos_, std::move(infos));
}

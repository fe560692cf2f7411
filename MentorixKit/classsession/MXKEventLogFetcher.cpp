#include "MentorixKit/classsession/MXKEventLogFetcher.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "MentorixKit/classsession/MXKEventLogAdditions.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKPreferences.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/values/LSKDeviceNotifications.h"
#include "platform/lessonarykit/requests/LSKFetchLogEventsRequest.h"
#include "platform/lessonarykit/requests/LSKFetchLogEventsResultObject.h"

namespace {
double fetcherPreference(double (MXKPreferences::*read)() const, const char* key) {
  if (!MXK::isSetUp()) return MXKPreferences::registeredDefaults()[key].realValue().value_or(0);
  return (MXK::WB()->service<MXKPreferences>().get()->*read)();
}

}  // namespace

MXKEventLogFetcher::MXKEventLogFetcher(std::shared_ptr<MXKEventLogStoring> store,
                                       std::shared_ptr<MXKDateProviding> dateProvider)
    : store_(std::move(store)), dateProvider_(std::move(dateProvider)) {
  PF_ASSERT(store_ != nullptr, "Invalid parameter not satisfying: %@", "store");
  if (!dateProvider_) dateProvider_ = std::make_shared<MXKCurrentDateProvider>();
  // The token is the fetcher's and ends with it, so the handler never
  // outlives it. A device's notes carry its record as their object.
  logEventsObservation_ = PFNotificationCenter::defaultCenter().addObserverForName(
      LSKLogEventsDidChangeNotificationName, nullptr, nullptr, [this](const PFNotification& notification) {
        auto device = std::dynamic_pointer_cast<LSKDevice>(notification.object);
        auto identifier = device ? device->identifier() : std::nullopt;
        if (identifier) logEventsDidChangeForDeviceWithIdentifier(*identifier);
      });
}

MXKEventLogFetcher::~MXKEventLogFetcher() {
  if (logEventsObservation_) logEventsObservation_->cancel();
  for (auto& [pair, pending] : pendingFetches_) pending.timer->cancel();
  pendingFetches_.clear();
  if (wakeUpTimer_) wakeUpTimer_->cancel();
  if (sleepTimer_) sleepTimer_->cancel();
  wakeUpTimer_.reset();
  sleepTimer_.reset();
  // Ends a wake period: the hub gets its assertion back.
  sleep();
}

double MXKEventLogFetcher::wakeInterval() {
  const double interval = fetcherPreference(&MXKPreferences::eventLogFetcherWakeInterval, "EventFetchWakeInterval");
  PF_ASSERT(interval >= 0, "Negative wake interval: %@", interval);
  return interval;
}

double MXKEventLogFetcher::wakeDuration() {
  const double duration = fetcherPreference(&MXKPreferences::eventLogFetcherWakeDuration, "EventFetchWakeDuration");
  PF_ASSERT(duration >= 0, "Negative wake duration: %@", duration);
  return duration;
}

// --- Sleep/wake cycle -----------------------------------------------------------

void MXKEventLogFetcher::setActiveCourseIdentifier(const FWFControlGroupIdentifierRef& identifier) {
  PF_ASSERT_MAIN_THREAD();
  if (PFObjectsEqual(identifier, activeCourseIdentifier_)) return;
  activeCourseIdentifier_ = identifier;
  if (wakeUpTimer_) wakeUpTimer_->cancel();
  if (sleepTimer_) sleepTimer_->cancel();
  wakeUpTimer_.reset();
  sleepTimer_.reset();
  sleep();
  if (identifier) startWakeUpTimer();
}

void MXKEventLogFetcher::startWakeUpTimer() {
  PF_ASSERT(wakeUpTimer_ == nullptr, "Wake up timer already exists");
  wakeUpTimer_ = PFRunLoop::main().scheduleTimer(wakeInterval(), [this] { wakeUpTimerFired(); });
}

void MXKEventLogFetcher::wakeUpTimerFired() {
  wakeUpTimer_.reset();
  wakeUp();
  PF_ASSERT(sleepTimer_ == nullptr, "Sleep timer already exists");
  sleepTimer_ = PFRunLoop::main().scheduleTimer(wakeDuration(), [this] {
    sleepTimer_.reset();
    sleep();
    startWakeUpTimer();
  });
}

void MXKEventLogFetcher::wakeUp() {
  if (awake_) return;
  awake_ = true;
  if (auto delegate = delegate_.lock()) delegate->eventLogFetcherNeedsToAcquireActivityAssertion(*this);
  fetchEventsForActivePairIdentifiers();
}

void MXKEventLogFetcher::sleep() {
  if (!awake_) return;
  awake_ = false;
  if (auto delegate = delegate_.lock()) delegate->eventLogFetcherNeedsToReleaseActivityAssertion(*this);
  fetchedPairs_.clear();
}

std::vector<MXKStudentDevicePairIdentifierRef> MXKEventLogFetcher::activePairIdentifiers() {
  auto delegate = delegate_.lock();
  return delegate ? delegate->eventLogFetcherNeedsActivePairIdentifiers(*this)
                  : std::vector<MXKStudentDevicePairIdentifierRef>{};
}

void MXKEventLogFetcher::fetchEventsForActivePairIdentifiers() {
  for (const auto& pair : activePairIdentifiers()) {
    if (!pair || fetchedPairs_.contains(pair)) continue;
    fetchLogEventsForStudentDevicePairIdentifierDebounced(pair);
    fetchedPairs_.insert(pair);
  }
}

void MXKEventLogFetcher::activePairIdentifiersDidChange() {
  PF_ASSERT_MAIN_THREAD();
  if (awake_) fetchEventsForActivePairIdentifiers();
}

void MXKEventLogFetcher::logEventsDidChangeForDeviceWithIdentifier(const std::string& deviceIdentifier) {
  PF_ASSERT_MAIN_THREAD();
  if (!activeCourseIdentifier_) {
    mxk_lessonaryGeneral().error(
        "Dropping notification that log events changed from device %{public}@ because there is no active course "
        "identifier",
        deviceIdentifier);
    return;
  }
  auto student = mapping_ ? mapping_->studentIdentifierForDeviceIdentifier(deviceIdentifier) : std::nullopt;
  if (!student) {
    mxk_lessonaryGeneral().error(
        "Dropping notification that log events changed from device %{public}@ because it has no associated student "
        "identifier. Course identifier: %{public}@",
        deviceIdentifier, activeCourseIdentifier_->stringValue());
    return;
  }
  fetchLogEventsForStudentDevicePairIdentifierDebounced(
      std::make_shared<MXKStudentDevicePairIdentifier>(*student, deviceIdentifier));
}

void MXKEventLogFetcher::fetchLogEventsForStudentDevicePairIdentifierDebounced(
    const MXKStudentDevicePairIdentifierRef& pair) {
  // Each request moves the fetch to 2 s after it, up to the maximum wait
  // from the first request still pending. A class's devices each report a
  // change at once: the pending timer is kept, and when it fires before a
  // later request's due time it is set again for the rest.
  const double now = PFRunLoop::main().now();
  auto [pending, added] = pendingFetches_.try_emplace(pair, PendingFetch{nullptr, now, now});
  auto& fetch = pending->second;
  fetch.due = std::max(fetch.due, std::min(now + kDebounceInterval, fetch.firstRequest + kMaximumDebounceWait));
  if (added) armPendingFetch(pending->first, fetch, now);
}

void MXKEventLogFetcher::armPendingFetch(const MXKStudentDevicePairIdentifierRef& pair, PendingFetch& pending,
                                         double now) {
  // The timer is the fetcher's: it is cancelled when the fetcher goes.
  pending.timer = PFRunLoop::main().scheduleTimer(std::max(0.0, pending.due - now), [this, pair] {
    const MXKStudentDevicePairIdentifierRef target = pair;
    auto entry = pendingFetches_.find(target);
    if (entry == pendingFetches_.end()) return;
    const double firedAt = PFRunLoop::main().now();
    if (firedAt < entry->second.due) return armPendingFetch(entry->first, entry->second, firedAt);
    pendingFetches_.erase(entry);
    fetchLogEventsForStudentDevicePairIdentifier(target);
  });
}

// --- One fetch ------------------------------------------------------------------

std::shared_ptr<KXTRemoteTaskOperation> MXKEventLogFetcher::fetchLogEventsForStudentDevicePairIdentifier(
    const MXKStudentDevicePairIdentifierRef& pair) {
  return startFetch(pair, {});
}

void MXKEventLogFetcher::fetchActivePairsNow(double timeout, std::function<void()> completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(completion != nullptr);
  // Shared by the fetches' ends and the time-out; the first to finish the
  // count, or the time-out, runs the completion.
  struct Waiting {
    std::size_t remaining = 1;  // held until every fetch started
    std::function<void()> completion;
    PFCancelableRef timer;
    void end() {
      if (!completion || --remaining > 0) return;
      if (timer) timer->cancel();
      timer.reset();
      auto call = std::move(completion);
      completion = nullptr;
      call();
    }
  };
  auto waiting = std::make_shared<Waiting>();
  waiting->completion = std::move(completion);
  for (const auto& pair : activePairIdentifiers()) {
    if (!pair) continue;
    // Fetched now instead of after the debounce.
    if (auto pending = pendingFetches_.find(pair); pending != pendingFetches_.end()) {
      pending->second.timer->cancel();
      pendingFetches_.erase(pending);
    }
    ++waiting->remaining;
    startFetch(pair, [waiting] { waiting->end(); });
  }
  if (waiting->remaining > 1)
    waiting->timer = PFRunLoop::main().scheduleTimer(timeout, [waiting, timeout] {
      // Held here: ending drops the timer, and with it this block's copy.
      auto held = waiting;
      if (!held->completion) return;
      mxk_lessonaryGeneral().info("Not every device answered its log-events fetch within %g seconds", timeout);
      held->remaining = 1;
      held->end();
    });
  waiting->end();
}

std::shared_ptr<KXTRemoteTaskOperation> MXKEventLogFetcher::startFetch(const MXKStudentDevicePairIdentifierRef& pair,
                                                                       std::function<void()> ended) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(pair);
  // Runs `ended` when no fetch starts.
  auto none = [&ended]() -> std::shared_ptr<KXTRemoteTaskOperation> {
    if (ended) ended();
    return nullptr;
  };
  if (!activeCourseIdentifier_) {
    mxk_lessonaryGeneral().info("Not fetching log events for %{public}@ because the active course identifier is nil",
                                pair->stringValue());
    return none();
  }
  PFErrorRef error;
  std::optional<std::string> sessionToken;
  auto cursor = store_->logEndDateForCourseIdentifierStudentDevicePairIdentifierOutSessionToken(
      *activeCourseIdentifier_, *pair, &sessionToken, &error);
  if (error)
    mxk_lessonaryGeneral().error(
        "Failed to fetch log end date for course identifier %{public}@, pairIdentifier %{public}@. Error: %{public}@",
        activeCourseIdentifier_->stringValue(), pair->stringValue(), PFVerboseDescription(error));
  auto request = std::make_shared<LSKFetchLogEventsRequest>();
  request->setCursorDate(cursor.value_or(PFDate::distantPast()));
  request->setSessionToken(cursor ? sessionToken : std::nullopt);

  auto delegate = delegate_.lock();
  auto operation =
      delegate ? delegate->eventLogFetcherNeedsOperationForRequestOnStudentDevicePair(*this, request, pair) : nullptr;
  if (!operation) {
    mxk_lessonaryGeneral().error(
        "Failed to update events for pair identifier %{public}@ because delegate provided a nil operation",
        pair->stringValue());
    return none();
  }
  const std::uint64_t platform = delegate->eventLogFetcherNeedsPlatformForDevice(*this, pair->deviceIdentifier().value_or(""));
  PFValue::Dictionary userInfo{{"pairIdentifier", PFValue(pair)},
                               {"courseIdentifier", PFValue(activeCourseIdentifier_)},
                               {"platform", PFValue(static_cast<std::int64_t>(platform))}};
  auto weakSelf = weakAs<MXKEventLogFetcher>();
  operation->addTargetSelectorForOperationEventsUserInfo(
      sharedAs<PFObject>(),
      [weakSelf, ended = std::move(ended)](const std::shared_ptr<KXTOperation>& finished, const PFValue& info) {
        auto self = weakSelf.lock();
        if (!self) {
          if (ended) ended();
          return;
        }
        --self->runningFetches_;
        self->fetchLogEventsOperationDidFinish(finished, info, ended);
      },
      KXTOperationEventFinished, PFValue(std::move(userInfo)));
  ++runningFetches_;
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  return operation;
}

double MXKEventLogFetcher::dateOffsetForResultDate(const std::optional<PFDate>& deviceDate) const {
  auto usable = mxk_usableLogDate(deviceDate);
  if (!usable) return 0.0;
  const double offset = dateProvider_->now().timeIntervalSinceDate(*usable);
  return std::isfinite(offset) ? offset : 0.0;
}

void MXKEventLogFetcher::fetchLogEventsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation,
                                                          const PFValue& userInfo, const std::function<void()>& ended) {
  // Every way out below that does not hand the record to the store.
  struct EndsUnlessStored {
    const std::function<void()>* ended;
    bool handedOver = false;
    ~EndsUnlessStored() {
      if (!handedOver && *ended) (*ended)();
    }
  } unlessStored{&ended};
  if (auto error = operation->error()) {
    mxk_lessonaryGeneral().error("Failed to fetch log events from device. Error: %{public}@",
                                 PFVerboseDescription(error));
    return;
  }
  const PFValue::Dictionary* info = userInfo.dictionaryValue();
  auto entry = [info](const char* key) {
    if (!info) return PFValue();
    auto found = info->find(key);
    return found == info->end() ? PFValue() : found->second;
  };
  auto pair = entry("pairIdentifier").objectAs<MXKStudentDevicePairIdentifier>();
  auto course = entry("courseIdentifier").objectAs<FWFControlGroupIdentifier>();
  const auto platform = entry("platform").integerValue().value_or(0);
  if (!pair || !course) return;
  auto result = std::dynamic_pointer_cast<LSKFetchLogEventsResultObject>(operation->resultObject());
  auto log = result ? result->eventLog() : nullptr;
  // A record is an event log; an answer without one (or with one that has
  // no date to place it by) has nothing to keep.
  if (!log || !mxk_correctedEndDate(*log)) {
    mxk_lessonaryGeneral().info("Skipping a log-events result of %{public}@ that carries no usable event log",
                                pair->stringValue());
    return;
  }
  // The answer's bytes as the device sent them go to the store.
  auto record = std::make_shared<MXKEventLogStoreRecord>(log, dateOffsetForResultDate(result->currentDate()),
                                                         result->sessionToken(), course, pair, dateProvider_->now(),
                                                         static_cast<std::uint64_t>(platform), result->keptArchive());
  // The store may keep it for the end of the turn, to store it with the
  // other answers of the turn; its apps are looked up once it is stored.
  unlessStored.handedOver = true;
  store_->storeRecordWithCompletion(record, [weakSelf = weakAs<MXKEventLogFetcher>(), log, pair, ended](const PFErrorRef& error) {
    if (error) {
      mxk_lessonaryGeneral().error("Failed to store event log in store. Error: %{public}@", PFVerboseDescription(error));
    } else if (auto self = weakSelf.lock()) {
      self->fetchMissingAppsInEventLog(*log, *pair);
    }
    if (ended) ended();
  });
}

// --- Application cache ------------------------------------------------------------

std::vector<std::string> MXKEventLogFetcher::bundleIdentifiersInEvent(const LSKLogEvent& event) {
  std::vector<std::string> identifiers;
  if (event.name() != std::string(LSKOpenAppsDidChangeEventName) || !event.userInfo()) return identifiers;
  auto found = event.userInfo()->find(LSKOpenAppsDidChangeEventBundleIdentifiersUserInfoKey);
  if (found == event.userInfo()->end()) return identifiers;
  if (const PFValue::Array* array = found->second.arrayValue())
    for (const auto& element : *array)
      if (const std::string* identifier = element.stringValue()) identifiers.push_back(*identifier);
  return identifiers;
}

std::vector<std::string> MXKEventLogFetcher::bundleIdentifiersInEventLog(const LSKEventLog& log) {
  std::set<std::string> identifiers;
  for (const auto& event : log.events())
    if (event)
      for (auto& identifier : bundleIdentifiersInEvent(*event)) identifiers.insert(std::move(identifier));
  return std::vector<std::string>(identifiers.begin(), identifiers.end());
}

void MXKEventLogFetcher::fetchMissingAppsInEventLog(const LSKEventLog& log, const MXKStudentDevicePairIdentifier& pair) {
  if (!warmer_) return;
  auto identifiers = bundleIdentifiersInEventLog(log);
  if (identifiers.empty()) return;
  auto delegate = delegate_.lock();
  const std::string device = pair.deviceIdentifier().value_or("");
  const std::uint64_t platform = delegate ? delegate->eventLogFetcherNeedsPlatformForDevice(*this, device) : 0;
  warmer_(identifiers, platform, device);
}

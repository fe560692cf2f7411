#pragma once
// Pulls the event logs of the active course's connected devices into the
// event-log store while a class runs, in two ways: a sleep/wake cycle
// ("EventFetchWakeInterval" asleep, 60 s by default, then
// "EventFetchWakeDuration" awake, 30 s, fetching each active pair once per
// wake period while holding the hub's activity assertion), and a device's
// note that its log events changed. Requests for one pair within 2 s collapse
// into one fetch 2 s after the last of them, but never later than 10 s after
// the first: a device whose notes never pause is still fetched. Each fetch asks only for what
// follows the pair's last stored end date, with the session token stored
// with it; the record keeps the device's session token and the teacher's
// clock minus the device's. The store may keep a record for the end of the
// turn, to store the turn's answers together; once it says the log is
// stored, the fetcher has the installed-application cache fetch the apps it
// names (through the warmer the daemon gives, since the cache lives in a
// module above this one). A log the store fails to keep is logged and its
// apps are not looked up.
//
// A fetch that fails, and a result that carries no event log (or one with
// no usable date), are logged and dropped: nothing is stored, and the next
// wake period or device note asks again from the same cursor. Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "MentorixKit/classsession/MXKDeviceToStudentMapping.h"
#include "MentorixKit/classsession/MXKEventLogFetcherDelegate.h"
#include "MentorixKit/classsession/MXKEventLogStoring.h"
#include "MentorixKit/core/timers/MXKDateProviding.h"
#include "MentorixKit/protocol/MXKObjectKeyedDictionary.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"
#include "platform/lessonarykit/values/LSKEventLog.h"

class KXTOperation;
class KXTRemoteTaskOperation;

class MXKEventLogFetcher : public PFObject {
 public:
  // Fetches the records of the apps a stored log names: their bundle
  // identifiers, the platform of the device and the device identifier.
  using ApplicationCacheWarmer = std::function<void(const std::vector<std::string>& bundleIdentifiers,
                                                    std::uint64_t platform, const std::string& deviceIdentifier)>;

  static constexpr double kDebounceInterval = 2.0;
  // The longest a pending fetch waits for a pause in a device's notes.
  static constexpr double kMaximumDebounceWait = 10.0;

  // A missing store is a programming error. `dateProvider` is the teacher's
  // clock (the current date when not given).
  explicit MXKEventLogFetcher(std::shared_ptr<MXKEventLogStoring> store,
                              std::shared_ptr<MXKDateProviding> dateProvider = nullptr);
  ~MXKEventLogFetcher() override;

  const FWFControlGroupIdentifierRef& activeCourseIdentifier() const { return activeCourseIdentifier_; }
  // A different course (or none) restarts the cycle, asleep; the same one
  // changes nothing.
  void setActiveCourseIdentifier(const FWFControlGroupIdentifierRef& identifier);
  const std::shared_ptr<MXKDeviceToStudentMapping>& deviceToStudentMapping() const { return mapping_; }
  void setDeviceToStudentMapping(std::shared_ptr<MXKDeviceToStudentMapping> mapping) { mapping_ = std::move(mapping); }
  std::shared_ptr<MXKEventLogFetcherDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MXKEventLogFetcherDelegate> delegate) { delegate_ = std::move(delegate); }
  void setApplicationCacheWarmer(ApplicationCacheWarmer warmer) { warmer_ = std::move(warmer); }

  // A pair became active: fetched at once (after the debounce) while awake,
  // unless already fetched in this wake period.
  void activePairIdentifiersDidChange();
  // A device said that its log events changed.
  void logEventsDidChangeForDeviceWithIdentifier(const std::string& deviceIdentifier);

  bool isAwake() const { return awake_; }
  bool hasWakeUpTimer() const { return wakeUpTimer_ != nullptr; }
  bool hasSleepTimer() const { return sleepTimer_ != nullptr; }
  // Fetches waiting for their debounce, and fetches under way.
  std::size_t pendingFetchCount() const { return pendingFetches_.size(); }
  std::size_t runningFetchCount() const { return runningFetches_; }

  // The preferences' intervals; a negative one is a programming error.
  static double wakeInterval();
  static double wakeDuration();

  // The bundle identifiers the open-apps events of a log name.
  static std::vector<std::string> bundleIdentifiersInEventLog(const LSKEventLog& log);
  static std::vector<std::string> bundleIdentifiersInEvent(const LSKLogEvent& event);

  // The fetch of one pair now; the operation started, or none.
  std::shared_ptr<KXTRemoteTaskOperation> fetchLogEventsForStudentDevicePairIdentifier(
      const MXKStudentDevicePairIdentifierRef& pair);

  // Fetches every active pair now, a fetch waiting for its debounce
  // included, and runs `completion` on the main thread once each of those
  // fetches ended and what it brought is stored, or after `timeout` seconds,
  // whichever comes first: what the devices logged until now is then in the
  // store (a device that does not answer in time is left as it was). Runs
  // `completion` exactly once, at once when there is nothing to fetch.
  void fetchActivePairsNow(double timeout, std::function<void()> completion);

 private:
  // The fetch of one pair; `ended` runs once the fetch ended and its record
  // was stored or dropped, also when no fetch started.
  std::shared_ptr<KXTRemoteTaskOperation> startFetch(const MXKStudentDevicePairIdentifierRef& pair,
                                                     std::function<void()> ended);
  void fetchLogEventsForStudentDevicePairIdentifierDebounced(const MXKStudentDevicePairIdentifierRef& pair);
  void fetchLogEventsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation, const PFValue& userInfo,
                                        const std::function<void()>& ended);
  void fetchMissingAppsInEventLog(const LSKEventLog& log, const MXKStudentDevicePairIdentifier& pair);
  double dateOffsetForResultDate(const std::optional<PFDate>& deviceDate) const;
  void startWakeUpTimer();
  void wakeUpTimerFired();
  void wakeUp();
  void sleep();
  void fetchEventsForActivePairIdentifiers();
  std::vector<MXKStudentDevicePairIdentifierRef> activePairIdentifiers();

  std::shared_ptr<MXKEventLogStoring> store_;
  std::shared_ptr<MXKDateProviding> dateProvider_;
  PFCancelableRef wakeUpTimer_;
  PFCancelableRef sleepTimer_;
  std::unordered_set<MXKStudentDevicePairIdentifierRef, MXKObjectKeyHash, MXKObjectKeyEqual> fetchedPairs_;
  bool awake_ = false;
  FWFControlGroupIdentifierRef activeCourseIdentifier_;
  std::shared_ptr<MXKDeviceToStudentMapping> mapping_;
  std::weak_ptr<MXKEventLogFetcherDelegate> delegate_;
  ApplicationCacheWarmer warmer_;
  struct PendingFetch {
    PFCancelableRef timer;
    double firstRequest = 0;  // on the run loop's clock
    double due = 0;           // when the fetch starts; the timer may fire before
  };
  void armPendingFetch(const MXKStudentDevicePairIdentifierRef& pair, PendingFetch& pending, double now);
  std::unordered_map<MXKStudentDevicePairIdentifierRef, PendingFetch, MXKObjectKeyHash, MXKObjectKeyEqual>
      pendingFetches_;
  PFCancelableRef logEventsObservation_;
  std::size_t runningFetches_ = 0;
};

#pragma once
// The class session's event logs: the store the devices' logs go into and
// the fetcher that fills it while a class runs. Main thread.
//
// At every change of the active course the fetcher follows the new course
// and its enrolled list, and the store is emptied unless what it holds is
// the class of that same course (a daemon stopped during the class and
// started again keeps what it fetched, and the class its start date). The fetcher's questions
// (how to reach a pair, which pairs are online) are answered by its
// delegate, the hub, through MXKEventLogFetcherDelegate.

#include <memory>
#include <optional>

#include "MentorixKit/classsession/MXKEventLogFetcher.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFDate.h"

class MXKDateProviding;
class MXKDeviceToStudentMapping;
class MXKEventLogFetcherDelegate;
class MXKEventLogStoring;

class MXKClassSessionEventLogs {
 public:
  // `store`: "EventLogs.db" in Library/EventLogs when not given.
  MXKClassSessionEventLogs(std::shared_ptr<MXKEventLogStoring> store, std::shared_ptr<MXKDateProviding> dateProvider,
                           MXKEventLogFetcher::ApplicationCacheWarmer applicationCacheWarmer);

  const std::shared_ptr<MXKEventLogStoring>& store() const { return store_; }
  const std::shared_ptr<MXKEventLogFetcher>& fetcher() const { return fetcher_; }

  // The fetcher follows `course` and its enrolled `mapping`; the store's
  // records of any other class go (a failure is logged, and then every
  // record goes). Answers the class's start date: the stored one for the
  // class kept, else `now`; nothing without a course. The delegate is given
  // here rather than at construction: it is held weakly, which needs its
  // owner held.
  std::optional<PFDate> activeCourseDidChange(const FWFControlGroupIdentifierRef& course,
                                              std::shared_ptr<MXKDeviceToStudentMapping> mapping,
                                              const std::weak_ptr<MXKEventLogFetcherDelegate>& delegate, PFDate now);

 private:
  std::shared_ptr<MXKEventLogStoring> store_;
  std::shared_ptr<MXKEventLogFetcher> fetcher_;
};

#pragma once
// The class session's event logs: the store the devices' logs go into and
// the fetcher that fills it while a class runs. Main thread.
//
// At every change of the active course the fetcher follows the new course
// and its enrolled list, and the store is emptied. The fetcher's questions
// (how to reach a pair, which pairs are online) are answered by its
// delegate, the hub, through MXKEventLogFetcherDelegate.

#include <memory>

#include "MentorixKit/classsession/MXKEventLogFetcher.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"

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
  // records go (a failed purge is logged). The delegate is given here rather
  // than at construction: it is held weakly, which needs its owner held.
  void activeCourseDidChange(const FWFControlGroupIdentifierRef& course,
                             std::shared_ptr<MXKDeviceToStudentMapping> mapping,
                             const std::weak_ptr<MXKEventLogFetcherDelegate>& delegate);

 private:
  std::shared_ptr<MXKEventLogStoring> store_;
  std::shared_ptr<MXKEventLogFetcher> fetcher_;
};

/*
 * Keeps the event-log store and its fetcher in step with the active course. The constructor
 * settles on a store, the given one or a default SQLite one, and hands that same store to the
 * fetcher, so fetched logs and class bookkeeping meet in one place. A course change first points
 * the fetcher at the new course and mapping, then asks the store to begin the class, which yields
 * the start date handed back to the caller.
 */
#include "MentorixKit/classsession/MXKClassSessionEventLogs.h"

#include "MentorixKit/classsession/MXKDeviceToStudentMapping.h"
#include "MentorixKit/classsession/MXKEventLogFetcherDelegate.h"
#include "MentorixKit/classsession/MXKSQLiteEventLogStore.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/timers/MXKDateProviding.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"

namespace {
std::shared_ptr<MXKEventLogStoring> makeDefaultEventLogStore() {
  auto directory = mxk_eventLogDatabaseDirectoryURL();
  // Without a directory URL the store is built with no database location.
  if (!directory) return std::make_shared<MXKSQLiteEventLogStore>();
  PFErrorRef error;
  // Mode 0700 leaves the directory to its owner alone. A failure is only logged, and the store is
  // still built on the path below.
  if (!PFFileManager::defaultManager().createDirectoryAtPath(directory->path(), true, 0700, &error))
    mxk_lessonaryGeneral().error("Failed to create event log database directory: %{public}@. Error: %{public}@",
                                 directory->path(), PFVerboseDescription(error));
  return std::make_shared<MXKSQLiteEventLogStore>(
      directory->URLByAppendingPathComponent(MXKSQLiteEventLogStore::kDatabaseFileName));
}
}  // namespace

MXKClassSessionEventLogs::MXKClassSessionEventLogs(std::shared_ptr<MXKEventLogStoring> store,
                                                   std::shared_ptr<MXKDateProviding> dateProvider,
                                                   MXKEventLogFetcher::ApplicationCacheWarmer applicationCacheWarmer)
    : store_(store ? std::move(store) : makeDefaultEventLogStore()),
      fetcher_(std::make_shared<MXKEventLogFetcher>(store_, std::move(dateProvider))) {
  // Set after construction, since the fetcher's constructor takes only the store and the date
  // provider.
  fetcher_->setApplicationCacheWarmer(std::move(applicationCacheWarmer));
}

std::optional<PFDate> MXKClassSessionEventLogs::activeCourseDidChange(
    const FWFControlGroupIdentifierRef& course, std::shared_ptr<MXKDeviceToStudentMapping> mapping,
    const std::weak_ptr<MXKEventLogFetcherDelegate>& delegate, PFDate now) {
  // A delegate the fetcher already has is kept, so later calls do not replace it.
  if (!fetcher_->delegate()) fetcher_->setDelegate(delegate);
  fetcher_->setActiveCourseIdentifier(course);
  fetcher_->setDeviceToStudentMapping(std::move(mapping));
  PFDate startDate = now;
  PFErrorRef error;
  // `startDate` goes in as `now` and may come back as the stored start of a class being resumed.
  if (!store_->beginClassOfCourse(course, now, &startDate, &error)) {
    mxk_lessonaryGeneral().error("Failed to begin the event logs of the class. Error: %{public}@", PFVerboseDescription(error));
    // Whatever the store holds is not this class's.
    PFErrorRef purgeError;
    if (!store_->purgeAllRecords(&purgeError))
      mxk_lessonaryGeneral().error("Failed to purge event logs. Error: %{public}@", PFVerboseDescription(purgeError));
    // Puts back `now` in case the failed call had already written another date.
    startDate = now;
  }
  // Tested last, so that a change to no course still reaches the fetcher and the store.
  if (!course) return std::nullopt;
  return startDate;
}

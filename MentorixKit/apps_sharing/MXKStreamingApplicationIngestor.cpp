/*
 * Filters each streamed batch of app records against the cache and passes the remaining ones on in
 * a single ingestApps call.
 */
#include "MentorixKit/apps_sharing/MXKStreamingApplicationIngestor.h"

#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/core/setup/MXKLoggers.h"

void MXKStreamingApplicationIngestor::receiveApplications(const std::vector<MXKApplicationRef>& applications) {
  std::vector<MXKApplicationRef> better;
  // Null records are skipped. Each record is compared with the cache as it was before the batch,
  // so two for the same app can both pass.
  for (const auto& application : applications)
    if (application && cacheContainsInferiorVersionOfApp(application)) better.push_back(application);
  targetCache_->ingestApps(better);
}

void MXKStreamingApplicationIngestor::failedToReceiveApplicationWithDescriptorError(
    const MXKApplicationDescriptorRef& descriptor, const PFErrorRef& error) {
  mxk_lessonaryGeneral().error("Failed to stream application with descriptor %{public}@: %{public}@",
                               descriptor ? descriptor->stringValue() : std::string("(null)"),
                               PFVerboseDescription(error));
}

bool MXKStreamingApplicationIngestor::cacheContainsInferiorVersionOfApp(const MXKApplicationRef& application) const {
  auto cached = targetCache_->applicationWithDescriptor(application->descriptor());
  // A tie goes to the new record, and the current locale takes part in the comparison.
  return !cached || !cached->isPreferredOverApplicationInLocale(application, PFLocale::current());
}

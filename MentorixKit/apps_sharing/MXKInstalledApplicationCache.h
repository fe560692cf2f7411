#pragma once
// The process's catalogue of the records of apps installed on student
// devices, by descriptor: answered at once from memory or from a keyed file
// store, with pseudo records for the mobile home and login screens and, on
// request, placeholders; and fetched from devices when a source offers
// better than what is held, concurrent requests for one app sharing one
// fetch. Chunk requests of every fetch run one at a time on one serial
// queue. Main thread, apart from the start-up check.
//
// Store: the descriptor set under "MXKApplicationCacheAllDescriptors", each
// record under its descriptor's string form. Keys are device-supplied text;
// the file store makes each key one file name of its own (a digest), so no
// key names a path. The schema version "MXKApplicationCacheSchemaVersion" (6)
// is written once the purge of an older store has succeeded, so a failed
// purge is tried again at the next start.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKApplicationDescriptor.h"
#include "MentorixKit/apps_sharing/MXKApplicationSource.h"
#include "MentorixKit/apps_sharing/MXKInstalledApplicationCacheCompletionHandlers.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/configuration/LSKKeyedDataStoreProtocol.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

class MXKApplicationInformationProvider;
class MXKFetchUncachedApplicationsOperation;

inline constexpr const char* MXKApplicationCacheAllDescriptorsKey = "MXKApplicationCacheAllDescriptors";
inline constexpr const char* MXKApplicationCacheSchemaVersionKey = "MXKApplicationCacheSchemaVersion";
inline constexpr const char* MXKApplicationCacheStoredLocaleKey = "MXKApplicationCacheStoredLocale";

class MXKInstalledApplicationCache : public PFObject {
 public:
  using Completion = MXKInstalledApplicationCacheCompletionHandlers::Completion;
  using ResultsHandler = std::function<void(const std::vector<MXKApplicationRef>& applications)>;

  static constexpr unsigned long kCurrentSchemaVersion = 6;

  // The one cache of the process over the file store in the shared
  // container, after the start-up check; made on first call.
  static const std::shared_ptr<MXKInstalledApplicationCache>& sharedCache();
  // The start-up check: drops the legacy locale entry, and wipes a store of
  // an older schema (then records the current one).
  static void purgeCacheIfNeeded();
  // Removes the whole cache folder; YES when it is gone.
  static bool purgeCache();
  static void clearLegacyStoredLocale();

  // A cache over `dataStore` (a private one, or the shared cache's).
  explicit MXKInstalledApplicationCache(std::shared_ptr<LSKKeyedDataStoreProtocol> dataStore);

  std::size_t applicationFetchChunkSize() const { return 8; }
  const std::shared_ptr<KXTOperationQueue>& applicationFetchQueue() const { return fetchQueue_; }

  // --- Lookups ---
  // Pseudo record, memory, store; on a miss a placeholder (named after its
  // bundle identifier, stored nowhere) when asked for, else nothing.
  MXKApplicationRef applicationWithDescriptorReturnPlaceholderOnCacheMiss(const MXKApplicationDescriptorRef& descriptor,
                                                                         bool returnPlaceholder);
  MXKApplicationRef applicationWithDescriptor(const MXKApplicationDescriptorRef& descriptor) {
    return applicationWithDescriptorReturnPlaceholderOnCacheMiss(descriptor, false);
  }
  bool containsApplicationWithDescriptor(const MXKApplicationDescriptorRef& descriptor) {
    return applicationWithDescriptor(descriptor) != nullptr;
  }
  MXKApplicationDescriptorMap<MXKApplicationRef> applicationsWithDescriptorsInsertPlaceholderOnCacheMiss(
      const std::vector<MXKApplicationDescriptorRef>& descriptors, bool insertPlaceholder);
  // In the given order; descriptors without a record give nothing.
  std::vector<MXKApplicationRef> cachedApplicationsWithDescriptors(
      const std::vector<MXKApplicationDescriptorRef>& descriptors);
  // Every stored record; descriptors that give none leave the set.
  MXKApplicationDescriptorMap<MXKApplicationRef> allApplications();
  std::optional<std::string> nameOfApplicationWithBundleIdentifierPlatform(const std::string& bundleIdentifier,
                                                                          std::uint64_t platform);
  // Platform bits 1 (Tabrix) and 2 (Varnix): the distinct names, sorted and
  // joined by the localized "/".
  std::optional<std::string> nameOfApplicationWithBundleIdentifierPlatforms(const std::string& bundleIdentifier,
                                                                           std::uint64_t platforms);

  // --- Writing ---
  void ingestApps(const std::vector<MXKApplicationRef>& applications);
  void persistAppWithDescriptor(const MXKApplicationRef& application, const MXKApplicationDescriptorRef& descriptor);
  MXKApplicationRef persistedAppWithDescriptor(const MXKApplicationDescriptorRef& descriptor);
  std::optional<MXKApplicationDescriptorSet> persistedAppDescriptors() const;
  void setPersistedAppDescriptors(const MXKApplicationDescriptorSet& descriptors);
  void addAppDescriptors(const std::vector<MXKApplicationDescriptorRef>& descriptors);
  void removeAppDescriptors(const MXKApplicationDescriptorSet& descriptors);
  void faultInPersistedAppDescriptors();
  MXKApplicationDescriptorSet appDescriptors() const { return allAppDescriptors_; }

  // --- Fetching ---
  // Makes sure the records of `descriptors` (one platform, one device) are
  // the best `source` offers. The completion gets the records held and an
  // error: at once when nothing needs fetching, else after the fetch; a
  // caller that joins a fetch under way gets one call per joined descriptor
  // (its record, or no record and an error).
  void fetchAppsWithDescriptors(const std::vector<MXKApplicationDescriptorRef>& descriptors,
                                const std::shared_ptr<LSKRequestPerformingProtocol>& daemonProxy,
                                const MXKApplicationSourceRef& source, Completion completion);
  // One fetch per chosen source of the provider; the handler gets records only.
  void updateCacheWithInformationProvider(const MXKApplicationInformationProvider& provider,
                                          const std::shared_ptr<LSKRequestPerformingProtocol>& daemonProxy,
                                          ResultsHandler resultsHandler);
  // Whether a fetch of the descriptor is under way.
  bool isFetchingDescriptor(const MXKApplicationDescriptorRef& descriptor) const {
    return completionHandlersByDescriptor_.contains(descriptor);
  }

 private:
  void ingestAfterFetch(const std::shared_ptr<MXKFetchUncachedApplicationsOperation>& operation,
                        const std::vector<MXKApplicationDescriptorRef>& descriptors,
                        const std::vector<MXKApplicationDescriptorRef>& descriptorsToFetch,
                        const MXKApplicationSourceRef& source, const Completion& completion);
  MXKApplicationDescriptorMap<std::shared_ptr<MXKInstalledApplicationCacheCompletionHandlers>>
  storedCompletionHandlersForFetchOperation(const std::shared_ptr<MXKFetchUncachedApplicationsOperation>& operation,
                                            const std::vector<MXKApplicationDescriptorRef>& descriptorsToFetch);

  std::shared_ptr<LSKKeyedDataStoreProtocol> dataStore_;
  MXKApplicationDescriptorMap<MXKApplicationRef> applicationCache_;
  MXKApplicationDescriptorSet allAppDescriptors_;
  MXKApplicationDescriptorMap<std::shared_ptr<MXKInstalledApplicationCacheCompletionHandlers>>
      completionHandlersByDescriptor_;
  std::shared_ptr<KXTOperationQueue> fetchQueue_;
};

using MXKInstalledApplicationCacheRef = std::shared_ptr<MXKInstalledApplicationCache>;

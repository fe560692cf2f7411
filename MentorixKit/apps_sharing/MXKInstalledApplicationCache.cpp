/*
 * Keeps application records by descriptor in a memory map and in a keyed data store, which holds
 * one entry per application and one entry that lists all known descriptors. A lookup tries memory,
 * then disk, then gives a placeholder or nothing. A fetch asks a source only for records that the
 * source is preferred for, joins a fetch already running for the same descriptor, and answers its
 * callers on the main queue once the operation has ended. The maps have no lock, so lookups and
 * fetches must stay on the main thread. A store with an older schema version is purged before it
 * is opened.
 */
#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "MentorixKit/apps_sharing/MXKApplicationInformationProvider.h"
#include "MentorixKit/apps_sharing/MXKFetchUncachedApplicationsOperation.h"
#include "MentorixKit/apps_sharing/MXKStreamingApplicationIngestor.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/setup/MXKLocalizedStrings.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKUserDefaultsObjectStore.h"
#include "platform/foundation/PFProcessWideState.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"
#include "platform/lessonarykit/configuration/LSKFileBasedKeyedDataStore.h"
#include "platform/lessonarykit/LSKFileManagerAdditions.h"

namespace {
const PFLogger& installedApplicationCacheLogger() { return mxk_lessonaryGeneral(); }

unsigned long storedApplicationCacheSchemaVersion(MXKUserDefaultsPrimitives& defaults) {
  // A missing value, a boolean, zero, a negative number or any other type reads as version 0, the
  // oldest there can be.
  const PFValue value = defaults.objectForKey(MXKApplicationCacheSchemaVersionKey);
  auto integer = value.integerValue();
  return integer && !value.isBool() && *integer > 0 ? static_cast<unsigned long>(*integer) : 0;
}

// Each failure reaches the caller as a miss (logged where it happened).
PFErrorRef noRecordError(const MXKApplicationDescriptorRef& descriptor) {
  return MXKErrorWithCodeAndUserInfo(MXKErrorCodeNoDataForItem,
                                     PFValue::Dictionary{{MXKIdentifierErrorKey, descriptor->bundleIdentifier()}});
}
}  // namespace

// ---------------------------------------------------------------------------
// Start

const std::shared_ptr<MXKInstalledApplicationCache>& MXKInstalledApplicationCache::sharedCache() {
  static std::shared_ptr<MXKInstalledApplicationCache> cache;
  static std::mutex mutex;
  // The same lock guards creation and reset, so no caller can open the store while a reset is
  // deleting its folder.
  std::lock_guard lock(mutex);
  if (!cache) {
    // The static makes the registration happen once, although the cache itself may be built again
    // after each reset.
    static const bool registered = [] {
      // Starting over forgets the records in memory and on disk alike.
      PFRegisterProcessWideStateReset([] {
        std::lock_guard resetLock(mutex);
        cache = nullptr;
        purgeCache();
      });
      return true;
    }();
    (void)registered;
    // Must come before the store is opened: the constructor reads the descriptor list at once and
    // would otherwise load records of an old schema.
    purgeCacheIfNeeded();
    const auto directory = mxk_installedApplicationsCacheURL();
    PF_ASSERT(directory.has_value(), "The installed applications cache has no folder");
    cache = std::make_shared<MXKInstalledApplicationCache>(
        std::make_shared<LSKFileBasedKeyedDataStore>(directory->path()));
  }
  return cache;
}

void MXKInstalledApplicationCache::clearLegacyStoredLocale() {
  MXKUserDefaultsObjectStore store;
  PFErrorRef error;
  // A failure here is only logged; the schema check that follows does not depend on it.
  if (!store.removeStoredValueForKey(MXKApplicationCacheStoredLocaleKey, &error))
    installedApplicationCacheLogger().error("Error clearing current locale: %{public}@", PFVerboseDescription(error));
}

void MXKInstalledApplicationCache::purgeCacheIfNeeded() {
  clearLegacyStoredLocale();
  auto defaults = MXK::P()->userDefaults();
  const unsigned long stored = storedApplicationCacheSchemaVersion(*defaults);
  // Only an older store is purged. If the current version were 4, a stored 3 would be purged,
  // while 4 or 5 would be kept.
  if (stored >= kCurrentSchemaVersion) return;
  installedApplicationCacheLogger().info(
      "Purging app cache because the schema version %lu is older than the current schema version %lu", stored,
      kCurrentSchemaVersion);
  // Recorded only once the old store is gone: a purge that fails is tried
  // again at the next start instead of leaving old records to be read as new.
  if (purgeCache())
    defaults->setObjectForKey(PFValue(static_cast<std::int64_t>(kCurrentSchemaVersion)),
                              MXKApplicationCacheSchemaVersionKey);
}

// Returns true only when the removal succeeded. A missing cache location counts as a failure, so
// the caller does not record the new version.
bool MXKInstalledApplicationCache::purgeCache() {
  const auto directory = mxk_installedApplicationsCacheURL();
  if (!directory) return false;
  PFErrorRef error;
  if (lsk_safeRemoveItemAtURL(PFFileManager::defaultManager(), *directory, &error)) return true;
  installedApplicationCacheLogger().error("Failed to purge installed application cache: %{public}@",
                                          PFVerboseDescription(error));
  return false;
}

// Needs a data store and reads the descriptor list from it straight away. The serial queue is
// shared by the fetch operations that this cache creates.
MXKInstalledApplicationCache::MXKInstalledApplicationCache(std::shared_ptr<LSKKeyedDataStoreProtocol> dataStore)
    : dataStore_(std::move(dataStore)), fetchQueue_(std::make_shared<KXTSerialOperationQueue>()) {
  PF_PARAMETER_ASSERT(dataStore_ != nullptr);
  fetchQueue_->setName("com.vorel.lessonary.installed-application-fetch");
  faultInPersistedAppDescriptors();
}

// ---------------------------------------------------------------------------
// Store

void MXKInstalledApplicationCache::faultInPersistedAppDescriptors() {
  // An unreadable list counts as empty. The application records have keys of their own, so they
  // can still be found by descriptor, but allApplications no longer names them.
  allAppDescriptors_ = persistedAppDescriptors().value_or(MXKApplicationDescriptorSet{});
}

// Gives nullopt for a missing list as well as for a read or decode failure; only the failures are
// logged, as a missing list is normal for a new store.
std::optional<MXKApplicationDescriptorSet> MXKInstalledApplicationCache::persistedAppDescriptors() const {
  PFErrorRef error;
  auto data = dataStore_->dataForKey(MXKApplicationCacheAllDescriptorsKey, &error);
  if (error) {
    installedApplicationCacheLogger().error("Unable to read persisted app descriptors: %{public}@",
                                            PFVerboseDescription(error));
    return std::nullopt;
  }
  if (!data) return std::nullopt;
  // Decoding is limited to a set of descriptors, so other classes in the data are not accepted.
  auto root = PFKeyedUnarchiver::unarchiveValueOfClasses({PFSetClassName, "MXKApplicationDescriptor"}, *data, &error);
  const PFValue::Set* members = root ? root->setValue() : nullptr;
  if (!members) {
    // Decoding can succeed and still give something other than a set. No error is set in that
    // case, so one is made for the log.
    if (!error)
      error = PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError,
                                       {{"NSDebugDescription", "The root is not a set of descriptors"}});
    installedApplicationCacheLogger().error("Unable to decode persisted app descriptors: %{public}@",
                                            PFVerboseDescription(error));
    return std::nullopt;
  }
  MXKApplicationDescriptorSet descriptors;
  // A member that is not a descriptor is skipped, and the rest of the set is still used.
  for (const PFValue& member : members->members)
    if (auto descriptor = member.objectAs<MXKApplicationDescriptor>()) descriptors.insert(std::move(descriptor));
  return descriptors;
}

// Writes the whole set each time, so callers should gather their changes first. A failed write is
// only logged: the set in memory then stays ahead of the disk until a later write succeeds.
void MXKInstalledApplicationCache::setPersistedAppDescriptors(const MXKApplicationDescriptorSet& descriptors) {
  std::vector<PFValue> members;
  members.reserve(descriptors.size());
  for (const auto& descriptor : descriptors) members.emplace_back(descriptor);
  PFErrorRef error;
  auto data = kxt_archivedDataWithRootObject(PFValue::makeSet(std::move(members)), &error);
  if (!data || !dataStore_->setDataForKey(*data, MXKApplicationCacheAllDescriptorsKey, &error))
    installedApplicationCacheLogger().error("Failed to set persisted app descriptors: %{public}@",
                                            PFVerboseDescription(error));
}

void MXKInstalledApplicationCache::addAppDescriptors(const std::vector<MXKApplicationDescriptorRef>& descriptors) {
  if (descriptors.empty()) return;
  // Descriptors already in the set are ignored by the insert, yet the list is written again even
  // if nothing was new.
  allAppDescriptors_.insert(descriptors.begin(), descriptors.end());
  setPersistedAppDescriptors(allAppDescriptors_);
}

void MXKInstalledApplicationCache::removeAppDescriptors(const MXKApplicationDescriptorSet& descriptors) {
  if (descriptors.empty()) return;
  for (const auto& descriptor : descriptors) allAppDescriptors_.erase(descriptor);
  setPersistedAppDescriptors(allAppDescriptors_);
}

// Reads one record from disk without touching the memory map; the caller stores the result there.
// Read errors, missing data and decode failures all come back as null.
MXKApplicationRef MXKInstalledApplicationCache::persistedAppWithDescriptor(const MXKApplicationDescriptorRef& descriptor) {
  const std::string key = descriptor->stringValue();
  PFErrorRef error;
  auto data = dataStore_->dataForKey(key, &error);
  if (error) {
    installedApplicationCacheLogger().error("Failed to fetch stored app from data store: %{public}@",
                                            PFVerboseDescription(error));
    return nullptr;
  }
  if (!data) return nullptr;
  auto application = kxt_unarchiveObjectOfClass<MXKApplication>(*data, &error);
  if (!application) {
    installedApplicationCacheLogger().error("Failed to decode app %@: %{public}@", key, PFVerboseDescription(error));
    return nullptr;
  }
  // A record without an icon is deleted and reported as a miss, so that it does not stand in for a
  // complete one.
  if (!application->icon()) {
    if (!dataStore_->removeDataForKey(key, &error))
      installedApplicationCacheLogger().error("Failed to purge iconless app from disk: %{public}@",
                                              PFVerboseDescription(error));
    return nullptr;
  }
  return application;
}

void MXKInstalledApplicationCache::persistAppWithDescriptor(const MXKApplicationRef& application,
                                                           const MXKApplicationDescriptorRef& descriptor) {
  PFErrorRef error;
  auto data = kxt_archivedDataWithRootObject(PFValue(application), &error);
  if (!data) {
    installedApplicationCacheLogger().error("Failed to encode app %@: %{public}@", descriptor->stringValue(),
                                            PFVerboseDescription(error));
    return;
  }
  if (!dataStore_->setDataForKey(*data, descriptor->stringValue(), &error)) {
    installedApplicationCacheLogger().error("Failed to persist app %@: %{public}@", descriptor->stringValue(),
                                            PFVerboseDescription(error));
    return;
  }
  // Reached only after the disk write succeeded, so a new record in memory has a copy on disk. If
  // encoding or writing fails, the map keeps what it had before.
  applicationCache_[descriptor] = application;
}

// Writes each record first and the descriptor list once at the end: three applications cost three
// record writes and one list write. A descriptor is listed even if its record could not be saved;
// allApplications later removes it if no record is found.
void MXKInstalledApplicationCache::ingestApps(const std::vector<MXKApplicationRef>& applications) {
  if (applications.empty()) return;
  std::vector<MXKApplicationDescriptorRef> descriptors;
  for (const auto& application : applications) {
    auto descriptor = application->descriptor();
    descriptors.push_back(descriptor);
    persistAppWithDescriptor(application, descriptor);
  }
  addAppDescriptors(descriptors);
}

// ---------------------------------------------------------------------------
// Lookups

MXKApplicationRef MXKInstalledApplicationCache::applicationWithDescriptorReturnPlaceholderOnCacheMiss(
    const MXKApplicationDescriptorRef& descriptor, bool returnPlaceholder) {
  PF_ASSERT_MAIN_THREAD();
  if (!descriptor) return nullptr;
  // These two applications are answered directly, before the memory map and the disk are
  // consulted, so they need no stored record.
  if (descriptor->platform() == 1) {
    if (descriptor->bundleIdentifier() == MXKApplication::homeDeckApplication()->bundleIdentifier())
      return MXKApplication::homeDeckApplication();
    if (descriptor->bundleIdentifier() == MXKApplication::loginScreenApplication()->bundleIdentifier())
      return MXKApplication::loginScreenApplication();
  }
  if (auto found = applicationCache_.find(descriptor); found != applicationCache_.end()) return found->second;
  if (auto stored = persistedAppWithDescriptor(descriptor)) {
    // Kept in memory so that the next lookup need not read and decode the record again.
    applicationCache_[descriptor] = stored;
    return stored;
  }
  if (!returnPlaceholder) return nullptr;
  // The placeholder uses the bundle identifier in place of a name and has no version or icon
  // images. It is not stored, so the real record is found as soon as it is ingested.
  return MXKApplication::initWithShortVersionString(descriptor->bundleIdentifier(), descriptor->bundleIdentifier(),
                                                    std::nullopt, std::make_shared<MXKApplicationIcons>(nullptr, nullptr),
                                                    descriptor->platform(), std::nullopt);
}

MXKApplicationDescriptorMap<MXKApplicationRef> MXKInstalledApplicationCache::applicationsWithDescriptorsInsertPlaceholderOnCacheMiss(
    const std::vector<MXKApplicationDescriptorRef>& descriptors, bool insertPlaceholder) {
  PF_ASSERT_MAIN_THREAD();
  // Keyed by descriptor, so repeated descriptors give one entry; without placeholders, misses have
  // no entry at all.
  MXKApplicationDescriptorMap<MXKApplicationRef> result;
  for (const auto& descriptor : descriptors)
    if (auto application = applicationWithDescriptorReturnPlaceholderOnCacheMiss(descriptor, insertPlaceholder))
      result[descriptor] = std::move(application);
  return result;
}

std::vector<MXKApplicationRef> MXKInstalledApplicationCache::cachedApplicationsWithDescriptors(
    const std::vector<MXKApplicationDescriptorRef>& descriptors) {
  PF_ASSERT_MAIN_THREAD();
  // Keeps the order and the repeats of the request but drops misses, so positions need not match.
  // Asking for A, B, A with B missing gives A, A.
  std::vector<MXKApplicationRef> result;
  for (const auto& descriptor : descriptors)
    if (auto application = applicationWithDescriptor(descriptor)) result.push_back(std::move(application));
  return result;
}

// Returns the listed applications that still have a usable record and prunes the others from the
// list, so this read can also write to disk.
MXKApplicationDescriptorMap<MXKApplicationRef> MXKInstalledApplicationCache::allApplications() {
  PF_ASSERT_MAIN_THREAD();
  MXKApplicationDescriptorMap<MXKApplicationRef> result;
  MXKApplicationDescriptorSet gone;
  // Works on a copy and collects the misses, so the member set is not changed during the walk and
  // the list is written at most once, at the end.
  const auto descriptors = allAppDescriptors_;
  for (const auto& descriptor : descriptors) {
    if (auto application = applicationWithDescriptor(descriptor))
      result[descriptor] = std::move(application);
    else
      gone.insert(descriptor);
  }
  removeAppDescriptors(gone);
  return result;
}

std::optional<std::string> MXKInstalledApplicationCache::nameOfApplicationWithBundleIdentifierPlatform(
    const std::string& bundleIdentifier, std::uint64_t platform) {
  PF_ASSERT_MAIN_THREAD();
  auto application =
      applicationWithDescriptor(MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(bundleIdentifier, platform));
  if (!application) return std::nullopt;
  return application->name();
}

std::optional<std::string> MXKInstalledApplicationCache::nameOfApplicationWithBundleIdentifierPlatforms(
    const std::string& bundleIdentifier, std::uint64_t platforms) {
  PF_ASSERT_MAIN_THREAD();
  // The set removes equal names and sorts the others. With "Notes" on both platforms the result is
  // "Notes"; with "Notes" and "Memo" it is "Memo", the localized separator, then "Notes".
  std::set<std::string> names;
  // The argument is a bit mask: 3 asks for both platforms, 2 only for the second, and bits other
  // than these two are ignored.
  for (std::uint64_t platform : {std::uint64_t{1}, std::uint64_t{2}}) {
    if (!(platforms & platform)) continue;
    if (auto name = nameOfApplicationWithBundleIdentifierPlatform(bundleIdentifier, platform)) names.insert(*name);
  }
  if (names.empty()) return std::nullopt;
  const std::string separator = MXKBridgedLocalizedString("/");
  std::string joined;
  for (const auto& name : names) {
    if (!joined.empty()) joined += separator;
    joined += name;
  }
  return joined;
}

// ---------------------------------------------------------------------------
// Fetching

void MXKInstalledApplicationCache::fetchAppsWithDescriptors(const std::vector<MXKApplicationDescriptorRef>& descriptors,
                                                            const std::shared_ptr<LSKRequestPerformingProtocol>& daemonProxy,
                                                            const MXKApplicationSourceRef& source, Completion completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(source != nullptr);
  // Read once, so that all descriptors of this call are judged by the same locale.
  const std::optional<PFLocale> locale = PFLocale::current();
  std::vector<MXKApplicationDescriptorRef> toFetch;
  std::vector<MXKApplicationDescriptorRef> cachedOnly;
  for (const auto& descriptor : descriptors) {
    auto cached = applicationWithDescriptor(descriptor);
    const bool preferred = source->isPreferredOverApplicationInLocale(cached, locale);
    // A running fetch comes before the preference check: the caller joins it instead of starting a
    // second one, even if it asked for another source.
    if (auto joined = completionHandlersByDescriptor_.find(descriptor); joined != completionHandlersByDescriptor_.end()) {
      joined->second->addCompletionHandler(completion);
    } else if (preferred) {
      // Compared by value, because two different pointers can describe the same application, which
      // should be requested only once.
      if (std::none_of(toFetch.begin(), toFetch.end(), [&](const auto& d) { return d->isEqual(*descriptor); }))
        toFetch.push_back(descriptor);
    } else {
      cachedOnly.push_back(descriptor);
    }
  }
  // Nothing new to fetch, so cached records are answered at once, while joined fetches answer
  // later through their own handlers. With A in flight and B cached, the completion gets B now and
  // is called for A later. If all are in flight, or none were given, there is no call now.
  if (toFetch.empty()) {
    if (completion && !cachedOnly.empty()) completion(cachedApplicationsWithDescriptors(cachedOnly), nullptr);
    return;
  }
  // Only bundle identifiers are sent, along with the platform of the first descriptor, so the
  // descriptors of one call must all belong to the same platform.
  std::vector<std::string> bundleIdentifiers;
  for (const auto& descriptor : toFetch) bundleIdentifiers.push_back(descriptor->bundleIdentifier());
  auto ingestor = std::make_shared<MXKStreamingApplicationIngestor>(sharedAs<MXKInstalledApplicationCache>());
  auto operation = std::make_shared<MXKFetchUncachedApplicationsOperation>(
      daemonProxy, source, std::move(bundleIdentifiers), toFetch.front()->platform(), ingestor,
      applicationFetchChunkSize(), fetchQueue_);
  // Registered before the operation is queued, so that a later call for the same descriptor finds
  // this fetch and joins it. Each descriptor has its own handler list, tied to this operation.
  for (const auto& descriptor : toFetch)
    completionHandlersByDescriptor_[descriptor] = std::make_shared<MXKInstalledApplicationCacheCompletionHandlers>(operation);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  // The block holds the cache and the operation strongly, so both outlive the fetch. It runs on
  // the main queue because it reads and changes the maps.
  auto self = sharedAs<MXKInstalledApplicationCache>();
  // Runs once the fetch has ended, whatever the outcome.
  auto ingestion = std::make_shared<PFBlockOperation>(
      [self, operation, descriptors, toFetch, source, completion = std::move(completion)] {
        self->ingestAfterFetch(operation, descriptors, toFetch, source, completion);
      });
  ingestion->addDependency(operation);
  PFOperationQueue::mainQueue()->addOperation(ingestion);
}

// Takes the handlers of this operation out of the shared table and hands them to the caller.
// Entries that belong to another operation stay where they are.
MXKApplicationDescriptorMap<std::shared_ptr<MXKInstalledApplicationCacheCompletionHandlers>>
MXKInstalledApplicationCache::storedCompletionHandlersForFetchOperation(
    const std::shared_ptr<MXKFetchUncachedApplicationsOperation>& operation,
    const std::vector<MXKApplicationDescriptorRef>& descriptorsToFetch) {
  MXKApplicationDescriptorMap<std::shared_ptr<MXKInstalledApplicationCacheCompletionHandlers>> stored;
  for (const auto& descriptor : descriptorsToFetch) {
    auto found = completionHandlersByDescriptor_.find(descriptor);
    if (found == completionHandlersByDescriptor_.end() || !found->second->isForOperation(*operation)) continue;
    stored[descriptor] = found->second;
    completionHandlersByDescriptor_.erase(found);
  }
  return stored;
}

void MXKInstalledApplicationCache::ingestAfterFetch(const std::shared_ptr<MXKFetchUncachedApplicationsOperation>& operation,
                                                    const std::vector<MXKApplicationDescriptorRef>& descriptors,
                                                    const std::vector<MXKApplicationDescriptorRef>& descriptorsToFetch,
                                                    const MXKApplicationSourceRef& source, const Completion& completion) {
  // The handlers leave the table before any callback runs. A callback that asks for the same
  // descriptor again then starts a new fetch instead of joining one that has already ended.
  const auto stored = storedCompletionHandlersForFetchOperation(operation, descriptorsToFetch);
  const PFErrorRef error = operation->error();
  if (error) {
    std::string names;
    for (const auto& descriptor : descriptors) names += (names.empty() ? "" : ", ") + descriptor->stringValue();
    installedApplicationCacheLogger().error(
        "Failed to fetch applications from device identifier %{public}@: %{public}@. Applications: %{public}@",
        source->deviceIdentifier(), PFVerboseDescription(error), names);
  }
  // The caller gets whatever is cached for all its descriptors, not just the fetched ones, and
  // gets it even when the fetch failed. Records and an error can therefore arrive together.
  if (completion) completion(cachedApplicationsWithDescriptors(descriptors), error);
  for (const auto& descriptor : descriptors) {
    auto entry = stored.find(descriptor);
    // Descriptors that were already cached, or that joined another fetch, have no handlers here.
    if (entry == stored.end()) continue;
    auto application = applicationWithDescriptor(descriptor);
    // An error is passed along even if the application was found: the fetch's own error if there
    // is one, otherwise the one for a missing record.
    entry->second->fireCompletionHandlersWithApplication(application, error ? error : noRecordError(descriptor));
  }
}

void MXKInstalledApplicationCache::updateCacheWithInformationProvider(
    const MXKApplicationInformationProvider& provider, const std::shared_ptr<LSKRequestPerformingProtocol>& daemonProxy,
    ResultsHandler resultsHandler) {
  PF_ASSERT_MAIN_THREAD();
  // Each source gets its own fetch, so the results handler can be called several times, with the
  // applications of one source at a time. Errors are not passed to it.
  for (const auto& [source, descriptors] : provider.descriptorsBySource()) {
    // Without a results handler the completion stays empty, and the fetch still runs to refresh
    // the cache.
    Completion completion;
    if (resultsHandler)
      completion = [resultsHandler](const std::vector<MXKApplicationRef>& applications, const PFErrorRef&) {
        resultsHandler(applications);
      };
    fetchAppsWithDescriptors(descriptors, daemonProxy, source, std::move(completion));
  }
}

/*
 * Declares an abstract interface without state or code of its own, so the whole file layer can be
 * replaced by another implementation; the metadata-query publisher, for one, reaches it through
 * MXK::P()->fileSystem(). Operations that can fail mostly answer with false, an empty optional or
 * a null pointer and put the cause in an optional error out-parameter. The coordinated ones hand
 * over the outcome through a completion or run the work in an accessor.
 */
#pragma once
// The one seam through which the library touches files: well-known folders,
// plain and coordinated file operations, cloud (ubiquity) items, metadata
// queries, bookmarks, extended attributes, file descriptors with change
// sources, and file trees held in memory.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFBundle.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFDispatchSource.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFFilePresenter.h"
#include "platform/foundation/PFOperationQueue.h"
#include "platform/foundation/PFURL.h"

// Forward declarations are enough, since these types appear here only by reference or inside
// shared_ptr; a file that calls into one includes its header itself.
class MXKFileAccessIntent;
class MXKFileActionPair;
class MXKFileDescriptor;
class MXKFileMetadataQuery;
class MXKFileMetadataQueryCriteria;
class MXKFileSystemNode;
class MXKURLResources;

// Options of writeDataToURLOptions.
enum MXKDataWritingOptions : unsigned {
  // The options parameters take plain unsigned because ORing enumerators yields an integer in C++,
  // not the enum type; it also lets 0 stand for no option.
  MXKDataWritingAtomic = 1,              // through a temporary file, renamed into place
  MXKDataWritingWithoutOverwriting = 2,  // an existing file is the file-exists error
};

// Options of the coordinated reading and writing intents.
enum MXKFileCoordinatorReadingOptions : unsigned { MXKFileCoordinatorReadingWithoutChanges = 1 };
// Each value is a separate bit and not a running count: 8 follows 2, so the numbers cannot serve
// as indices.
enum MXKFileCoordinatorWritingOptions : unsigned {
  MXKFileCoordinatorWritingForDeleting = 1,
  MXKFileCoordinatorWritingForMoving = 2,
  MXKFileCoordinatorWritingForReplacing = 8,
};

// Apart from the destructor every method is pure virtual, so a method added here must be
// overridden in each concrete implementation, test doubles included, before it can be
// instantiated. Default arguments follow the static type of the call: through this interface an
// omitted error is null.
class MXKFileSystemPrimitives {
 public:
  using Completion = std::function<void(PFErrorRef error)>;
  using IntentRef = std::shared_ptr<MXKFileAccessIntent>;
  using PairRef = std::shared_ptr<MXKFileActionPair>;

  // Virtual, so that an implementation can be destroyed through a pointer to this interface.
  virtual ~MXKFileSystemPrimitives() = default;

  virtual bool directoryAtURLContainsItemAtURL(const PFURL& directory, const PFURL& item) = 0;
  virtual std::string displayNameAtURL(const PFURL& url) = 0;
  [[nodiscard]] virtual bool makeDirectoryAtURL(const PFURL& url, PFErrorRef* error = nullptr) = 0;
  [[nodiscard]] virtual bool removeItemAtURL(const PFURL& url, PFErrorRef* error = nullptr) = 0;
  // The source comes first, then the destination. Both are PFURL, so swapped arguments would still
  // compile.
  [[nodiscard]] virtual bool moveItemAtURLToURL(const PFURL& source, const PFURL& destination,
                                                PFErrorRef* error = nullptr) = 0;
  [[nodiscard]] virtual bool copyItemAtURLToURL(const PFURL& source, const PFURL& destination,
                                                PFErrorRef* error = nullptr) = 0;
  // With MXKDataWritingWithoutOverwriting an existing target makes the call fail, so false does
  // not have to mean trouble with the disk; the error tells the cases apart.
  [[nodiscard]] virtual bool writeDataToURLOptions(const PFData& data, const PFURL& url, unsigned options,
                                                   PFErrorRef* error = nullptr) = 0;
  [[nodiscard]] virtual bool setResourcesOnURL(const MXKURLResources& resources, const PFURL& url,
                                               PFErrorRef* error = nullptr) = 0;
  virtual bool fileExistsAtURL(const PFURL& url) = 0;
  // The optional keeps an empty file (a value of length zero) apart from a failed read (no value).
  // The directory listing below makes the same distinction for an empty folder.
  [[nodiscard]] virtual std::optional<PFData> dataWithContentsOfURL(const PFURL& url, PFErrorRef* error = nullptr) = 0;
  [[nodiscard]] virtual std::optional<std::vector<PFURL>> contentsOfDirectoryAtURL(const PFURL& url,
                                                                                   PFErrorRef* error = nullptr) = 0;
  [[nodiscard]] virtual std::shared_ptr<MXKURLResources> resourceValuesForKeysFromURL(
      const std::vector<std::string>& keys, const PFURL& url, PFErrorRef* error = nullptr) = 0;
  [[nodiscard]] virtual std::shared_ptr<MXKFileDescriptor> openURLOptions(const PFURL& url, std::int32_t flags,
                                                                          PFErrorRef* error = nullptr) = 0;
  // Takes an open descriptor and not a URL, so openURLOptions comes first; it is passed by
  // reference, and no ownership goes with it.
  virtual PFDispatchSourceRef dispatchSourceForFileDescriptorOptions(const MXKFileDescriptor& descriptor,
                                                                     std::uint32_t mask) = 0;
  // Having no key list and having an empty one are different arguments here.
  [[nodiscard]] virtual std::optional<PFData> bookmarkDataForURLOptionsIncludingResourceValuesForKeys(
      const PFURL& url, unsigned options, const std::optional<std::vector<std::string>>& keys,
      PFErrorRef* error = nullptr) = 0;
  // A bookmark can resolve to a URL and still be stale, so look at isStale even on success and
  // make new bookmark data when it is set.
  [[nodiscard]] virtual std::optional<PFURL> URLFromBookmarkDataOptionsIsStale(const PFData& bookmark, unsigned options,
                                                                               bool* isStale,
                                                                               PFErrorRef* error = nullptr) = 0;
  virtual std::shared_ptr<MXKURLResources> resourceValuesForKeysFromBookmarkData(const std::vector<std::string>& keys,
                                                                                 const PFData& bookmark) = 0;
  // Start and stop form a pair: balance each successful start with one stop for the same URL.
  virtual bool startAccessingBookmarkURL(const PFURL& url) = 0;
  virtual void stopAccessingBookmarkURL(const PFURL& url) = 0;
  [[nodiscard]] virtual std::shared_ptr<MXKFileSystemNode> nodeForURL(const PFURL& url,
                                                                      PFErrorRef* error = nullptr) = 0;
  // Takes no URL and reports no error: the tree begins without a place on disk and gets one only
  // through writeToURL.
  virtual std::shared_ptr<MXKFileSystemNode> emptyDirectoryNode() = 0;
  // Keep the returned cancelable, as it is the handle for ending the subscription.
  virtual PFCancelableRef subscribeToUbiquitousContainerChangesWithHandler(std::function<void(bool available)> handler) = 0;
  virtual bool isUbiquitousItemAtURL(const PFURL& url) = 0;
  virtual bool isUbiquitousItemDownloadedAtURL(const PFURL& url) = 0;
  // Success means that the download was requested, not that the contents have arrived;
  // isUbiquitousItemDownloadedAtURL answers that.
  [[nodiscard]] virtual bool startDownloadingUbiquitousItemAtURL(const PFURL& url, PFErrorRef* error = nullptr) = 0;
  // Drops the local copy while the item stays in the cloud, unlike removeItemAtURL.
  [[nodiscard]] virtual bool evictUbiquitousItemAtURL(const PFURL& url, PFErrorRef* error = nullptr) = 0;
  // The publisher in MXKMetadataQuery asks for one query per subscriber, sets its handler first
  // and resumes it once there is demand.
  virtual std::shared_ptr<MXKFileMetadataQuery> makeQueryForCriteria(
      const std::shared_ptr<MXKFileMetadataQueryCriteria>& criteria) = 0;
  // Has the same shape as resourceValuesForKeysFromURL, but is meant for items whose contents may
  // not have been downloaded yet.
  [[nodiscard]] virtual std::shared_ptr<MXKURLResources> promisedResourceValuesForKeysFromURL(
      const std::vector<std::string>& keys, const PFURL& url, PFErrorRef* error = nullptr) = 0;
  // One completion covers the whole list, so its single error does not say by itself which pairs
  // were already handled.
  virtual void coordinateCopyWithActionPairsCompletion(const std::vector<PairRef>& pairs, Completion completion) = 0;
  virtual void coordinateMoveWithActionPairsCompletion(const std::vector<PairRef>& pairs, Completion completion) = 0;
  // The accessor does the work and may not run at all if coordination fails, which only error then
  // shows. Inside it, use the URL it is handed, since that can differ from the one passed in.
  virtual void coordinateReadingItemAtURLOptionsErrorByAccessor(const PFURL& url, unsigned options, PFErrorRef* error,
                                                                const std::function<void(const PFURL&)>& accessor) = 0;
  virtual void coordinateWritingItemAtURLOptionsErrorByAccessor(const PFURL& url, unsigned options, PFErrorRef* error,
                                                                const std::function<void(const PFURL&)>& accessor) = 0;
  virtual void removeCoordinatedItemsAtURLsCompletion(const std::vector<PFURL>& urls, Completion completion) = 0;
  // An intent only describes a planned access; nothing is granted until it goes to
  // coordinateAccessWithIntentsQueueByAccessor.
  virtual IntentRef readingIntentForURLOptions(const PFURL& url, unsigned options) = 0;
  virtual IntentRef writingIntentForURLOptions(const PFURL& url, unsigned options) = 0;
  // Reading and writing intents go into one call, so access to several items is granted together
  // and not through nested calls that could deadlock. The accessor has to check its error before
  // it uses the items.
  virtual void coordinateAccessWithIntentsQueueByAccessor(const std::vector<IntentRef>& intents,
                                                          const PFOperationQueueRef& queue, Completion accessor) = 0;
  // Removal takes the presenter itself, so whoever adds one must keep it for the matching removal.
  virtual void addFilePresenter(const std::shared_ptr<PFFilePresenter>& presenter) = 0;
  virtual void removeFilePresenter(const std::shared_ptr<PFFilePresenter>& presenter) = 0;
  virtual PFURL resourcesDirectoryURLForBundle(const PFBundle& bundle) = 0;
  virtual std::vector<PFURL> URLsForResourcesWithExtensionInBundle(const std::string& extension,
                                                                   const PFBundle& bundle) = 0;
  // The attribute calls have no error parameter: a caller can learn that one failed, but not why.
  virtual bool hasExtendedAttributeForURLName(const PFURL& url, const std::string& name) = 0;
  virtual std::optional<PFData> getExtendedAttributeForURLName(const PFURL& url, const std::string& name) = 0;
  virtual bool setExtendedAttributeForURLNameValue(const PFURL& url, const std::string& name, const PFData& value) = 0;

  // The folder getters return optionals, so each caller needs an answer for a location that cannot
  // be given.
  virtual std::optional<PFURL> noncontainerizedHomeDirectoryURL() = 0;
  virtual std::optional<PFURL> temporaryDirectoryURL() = 0;
  virtual std::optional<PFURL> ubiquityContainerURL() = 0;
  virtual std::optional<PFURL> nimbraAgendasDirectoryURL() = 0;
  virtual std::optional<PFURL> localAgendasDirectoryURL() = 0;
  virtual std::optional<PFURL> agendaCloudMigrationMarkerURL() = 0;
  virtual std::optional<PFURL> agendaAssetBookmarkDirectoryURL() = 0;
  // Returns the token's bytes and not just a yes or no, so a caller can compare them with an
  // earlier token and notice a change of account.
  virtual std::optional<PFData> cloudToken() = 0;
  virtual bool isCloudAvailable() = 0;
};

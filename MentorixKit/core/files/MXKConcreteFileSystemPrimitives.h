/*
 * Puts files, bookmarks, coordination, the cloud drive and extended attributes behind one
 * interface, so callers work with URLs and error references instead of paths and errno values.
 * Plain calls do their work before returning. Batch copies, moves and removals go through
 * coordinateBatch(), which runs one step per item on accessQueue_ while the items are coordinated,
 * using the same plain operations, and sends a single outcome to the main queue. Queued steps hold
 * the object strongly, so an instance that runs batches must be owned by a shared pointer.
 */
#pragma once
// The file-system primitives over the platform layer: PFFileManager for
// plain operations (moves and copies never replace an existing item), the
// flock coordinator for coordinated work (run on accessQueue, completed on
// the main queue), the local cloud drive, bookmarks by file identity, and
// extended attributes in the "user." namespace.
//
// Errors of file operations are file errors of PFCocoaErrorDomain (4 no such
// file, 260 no such file to read, 516 file exists, 513/257 no permission,
// 512/256 other failures) with the POSIX error under PFUnderlyingErrorKey.

#include <memory>
#include <optional>

#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFOperationQueue.h"

// A missing file has two codes: 4 from operations mapped as writes and 260 from those mapped as
// reads. Code that tolerates a missing file must know which kind of call produced the error.
inline constexpr long MXKFileNoSuchFileError = 4;
inline constexpr long MXKFileReadUnknownError = 256;
inline constexpr long MXKFileReadNoPermissionError = 257;
inline constexpr long MXKFileReadCorruptFileError = 259;
inline constexpr long MXKFileReadNoSuchFileError = 260;
inline constexpr long MXKFileWriteUnknownError = 512;
inline constexpr long MXKFileWriteNoPermissionError = 513;
inline constexpr long MXKFileWriteFileExistsError = 516;
inline constexpr long MXKFileWriteOutOfSpaceError = 640;

class PFFileManager;

// For the calls that take an error reference and return a result, failure shows in that result
// (false, nullopt or null). The reference may be left out.
class MXKConcreteFileSystemPrimitives : public PFObject, public MXKFileSystemPrimitives {
 public:
  MXKConcreteFileSystemPrimitives();

  // True exactly for a PFCocoaErrorDomain error with code 4.
  static bool isNoSuchFileError(const PFErrorRef& error);

  PFFileManager& fileManager() const { return *fileManager_; }
  // Batches run here; coordinateAccessWithIntentsQueueByAccessor() uses the queue its caller
  // passes instead.
  const PFOperationQueueRef& accessQueue() const { return accessQueue_; }
  std::optional<PFURL> userLibraryDirectoryURL();
  std::optional<PFURL> userDocumentsDirectoryURL();
  std::optional<PFURL> userCachesDirectoryURL();
  std::optional<PFURL> mentorixdLibraryURL();

  bool directoryAtURLContainsItemAtURL(const PFURL& directory, const PFURL& item) override;
  std::string displayNameAtURL(const PFURL& url) override;
  [[nodiscard]] bool makeDirectoryAtURL(const PFURL& url, PFErrorRef* error = nullptr) override;
  // Also succeeds for an item that is already gone, so a removal can be repeated.
  [[nodiscard]] bool removeItemAtURL(const PFURL& url, PFErrorRef* error = nullptr) override;
  [[nodiscard]] bool moveItemAtURLToURL(const PFURL& source, const PFURL& destination,
                                        PFErrorRef* error = nullptr) override;
  [[nodiscard]] bool copyItemAtURLToURL(const PFURL& source, const PFURL& destination,
                                        PFErrorRef* error = nullptr) override;
  // The two options combine. Atomic completes the data under another name first,
  // without-overwriting fails if the target exists, and with neither an existing file is truncated
  // and rewritten in place.
  [[nodiscard]] bool writeDataToURLOptions(const PFData& data, const PFURL& url, unsigned options,
                                           PFErrorRef* error = nullptr) override;
  [[nodiscard]] bool setResourcesOnURL(const MXKURLResources& resources, const PFURL& url,
                                       PFErrorRef* error = nullptr) override;
  bool fileExistsAtURL(const PFURL& url) override;
  [[nodiscard]] std::optional<PFData> dataWithContentsOfURL(const PFURL& url, PFErrorRef* error = nullptr) override;
  [[nodiscard]] std::optional<std::vector<PFURL>> contentsOfDirectoryAtURL(const PFURL& url,
                                                                           PFErrorRef* error = nullptr) override;
  [[nodiscard]] std::shared_ptr<MXKURLResources> resourceValuesForKeysFromURL(const std::vector<std::string>& keys,
                                                                              const PFURL& url,
                                                                              PFErrorRef* error = nullptr) override;
  // Reports the plain POSIX error instead of a mapped file error, so isNoSuchFileError() does not
  // recognise a missing file here.
  [[nodiscard]] std::shared_ptr<MXKFileDescriptor> openURLOptions(const PFURL& url, std::int32_t flags,
                                                                  PFErrorRef* error = nullptr) override;
  PFDispatchSourceRef dispatchSourceForFileDescriptorOptions(const MXKFileDescriptor& descriptor,
                                                             std::uint32_t mask) override;
  [[nodiscard]] std::optional<PFData> bookmarkDataForURLOptionsIncludingResourceValuesForKeys(
      const PFURL& url, unsigned options, const std::optional<std::vector<std::string>>& keys,
      PFErrorRef* error = nullptr) override;
  [[nodiscard]] std::optional<PFURL> URLFromBookmarkDataOptionsIsStale(const PFData& bookmark, unsigned options,
                                                                       bool* isStale,
                                                                       PFErrorRef* error = nullptr) override;
  // Gives the values stored in the bookmark, which may differ from the file's present ones. Keys
  // the bookmark lacks are left out of the result.
  std::shared_ptr<MXKURLResources> resourceValuesForKeysFromBookmarkData(const std::vector<std::string>& keys,
                                                                         const PFData& bookmark) override;
  bool startAccessingBookmarkURL(const PFURL& url) override;
  void stopAccessingBookmarkURL(const PFURL& url) override;
  [[nodiscard]] std::shared_ptr<MXKFileSystemNode> nodeForURL(const PFURL& url, PFErrorRef* error = nullptr) override;
  std::shared_ptr<MXKFileSystemNode> emptyDirectoryNode() override;
  // Main thread only. The handler is first called with the present state, then after each noticed
  // change of the account token, so it can receive true twice in a row when one account replaces
  // another.
  PFCancelableRef subscribeToUbiquitousContainerChangesWithHandler(std::function<void(bool available)> handler) override;
  bool isUbiquitousItemAtURL(const PFURL& url) override;
  bool isUbiquitousItemDownloadedAtURL(const PFURL& url) override;
  [[nodiscard]] bool startDownloadingUbiquitousItemAtURL(const PFURL& url, PFErrorRef* error = nullptr) override;
  [[nodiscard]] bool evictUbiquitousItemAtURL(const PFURL& url, PFErrorRef* error = nullptr) override;
  std::shared_ptr<MXKFileMetadataQuery> makeQueryForCriteria(
      const std::shared_ptr<MXKFileMetadataQueryCriteria>& criteria) override;
  [[nodiscard]] std::shared_ptr<MXKURLResources> promisedResourceValuesForKeysFromURL(
      const std::vector<std::string>& keys, const PFURL& url, PFErrorRef* error = nullptr) override;
  // The completion receives null if all pairs succeeded, the coordination error if there was one,
  // or else a partial failure that lists the failed pairs by source URL. Pairs that worked are not
  // undone.
  void coordinateCopyWithActionPairsCompletion(const std::vector<PairRef>& pairs, Completion completion) override;
  void coordinateMoveWithActionPairsCompletion(const std::vector<PairRef>& pairs, Completion completion) override;
  // Returns after the accessor has run or coordination has failed. The error covers coordination
  // alone, so the accessor has to carry its own failures out, for example in a captured variable.
  void coordinateReadingItemAtURLOptionsErrorByAccessor(const PFURL& url, unsigned options, PFErrorRef* error,
                                                        const std::function<void(const PFURL&)>& accessor) override;
  void coordinateWritingItemAtURLOptionsErrorByAccessor(const PFURL& url, unsigned options, PFErrorRef* error,
                                                        const std::function<void(const PFURL&)>& accessor) override;
  void removeCoordinatedItemsAtURLsCompletion(const std::vector<PFURL>& urls, Completion completion) override;
  IntentRef readingIntentForURLOptions(const PFURL& url, unsigned options) override;
  IntentRef writingIntentForURLOptions(const PFURL& url, unsigned options) override;
  // The intents must be of the class that the two factories above create; another class trips an
  // assertion. The accessor gets null while access is held, or the error when it was not obtained.
  void coordinateAccessWithIntentsQueueByAccessor(const std::vector<IntentRef>& intents,
                                                  const PFOperationQueueRef& queue, Completion accessor) override;
  void addFilePresenter(const std::shared_ptr<PFFilePresenter>& presenter) override;
  void removeFilePresenter(const std::shared_ptr<PFFilePresenter>& presenter) override;
  PFURL resourcesDirectoryURLForBundle(const PFBundle& bundle) override;
  std::vector<PFURL> URLsForResourcesWithExtensionInBundle(const std::string& extension,
                                                           const PFBundle& bundle) override;
  // An attribute with an empty value counts as absent, here and in the getter.
  bool hasExtendedAttributeForURLName(const PFURL& url, const std::string& name) override;
  std::optional<PFData> getExtendedAttributeForURLName(const PFURL& url, const std::string& name) override;
  bool setExtendedAttributeForURLNameValue(const PFURL& url, const std::string& name, const PFData& value) override;

  std::optional<PFURL> noncontainerizedHomeDirectoryURL() override;
  std::optional<PFURL> temporaryDirectoryURL() override;
  std::optional<PFURL> ubiquityContainerURL() override;
  std::optional<PFURL> nimbraAgendasDirectoryURL() override;
  std::optional<PFURL> localAgendasDirectoryURL() override;
  std::optional<PFURL> agendaCloudMigrationMarkerURL() override;
  std::optional<PFURL> agendaAssetBookmarkDirectoryURL() override;
  std::optional<PFData> cloudToken() override;
  bool isCloudAvailable() override;

 private:
  using Step = std::function<bool(std::size_t index, PFErrorRef* error)>;
  // The step does the work of item i, and keys[i] names that item in the failure report, so there
  // must be a key for each of the `count` items. There may be more intents than items: a pair
  // needs two.
  void coordinateBatch(std::vector<IntentRef> intents, std::vector<PFURL> keys, std::size_t count, Step step,
                       Completion completion);
  // Copy or move of each pair: the sources are coordinated with `sourceOptions`,
  // the destinations for replacing; `transfer` does one pair's work.
  using Transfer = bool (MXKConcreteFileSystemPrimitives::*)(const PFURL& from, const PFURL& to, PFErrorRef* error);
  void coordinatePairs(const std::vector<PairRef>& pairs, IntentRef (MXKConcreteFileSystemPrimitives::*sourceIntent)(
                                                              const PFURL&, unsigned),
                       unsigned sourceOptions, Transfer transfer, Completion completion);

  // Left empty by the constructor.
  std::optional<PFURL> homeDirectoryURL_;
  // Points to the shared default manager; not owned, and set for the object's whole life.
  PFFileManager* fileManager_;
  PFOperationQueueRef accessQueue_;
};

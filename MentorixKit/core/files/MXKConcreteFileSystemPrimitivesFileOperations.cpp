// The file operations of the file-system primitives: plain operations,
// descriptors, bookmarks, nodes, coordination, bundles and extended attributes.
#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "MentorixKit/core/files/MXKBookmarkData.h"
#include "MentorixKit/core/files/MXKConcreteFileDescriptor.h"
#include "MentorixKit/core/files/MXKFileActionPair.h"
#include "MentorixKit/core/files/MXKFileCoordinator.h"
#include "MentorixKit/core/files/MXKFileErrorMapping.h"
#include "MentorixKit/core/files/MXKFileWrapperBackedFileSystemNode.h"
#include "MentorixKit/core/files/MXKNimbraDrive.h"
#include "MentorixKit/core/files/MXKURLResources.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFExtendedAttributes.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFURLResources.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

// Nests the per-item errors under the key where callers look for partial failures.
// coordinateBatch() calls this only with at least one entry.
PFErrorRef partialFailureError(PFValue::Dictionary errorsByItem) {
  return LSKErrorWithCodeAndUserInfo(LSKErrorPartialFailure,
                                     {{LSKPartialErrorsByItemIdentifierKey, PFValue(std::move(errorsByItem))}});
}

// Converts intents to the class the coordinator takes, keeping order and number. It runs on the
// caller's thread before anything is queued, so an intent of a foreign class trips the assertion
// at the faulty call. Intents must not be null, because the message dereferences them.
std::vector<std::shared_ptr<MXKCoordinatedFileAccessIntent>> platformIntents(
    const std::vector<MXKFileSystemPrimitives::IntentRef>& intents) {
  std::vector<std::shared_ptr<MXKCoordinatedFileAccessIntent>> out;
  for (const auto& intent : intents) {
    auto platform = std::dynamic_pointer_cast<MXKCoordinatedFileAccessIntent>(intent);
    if (!platform) {
      const PFObject* object = dynamic_cast<const PFObject*>(intent.get());
      const auto& given = *intent;
      PF_ASSERT(false, "expected %@, got %@", std::string("MXKCoordinatedFileAccessIntent"),
                object ? object->className() : PFDemangle(typeid(given).name()));
    }
    out.push_back(std::move(platform));
  }
  return out;
}

}  // namespace

MXKConcreteFileSystemPrimitives::MXKConcreteFileSystemPrimitives()
    : fileManager_(&PFFileManager::defaultManager()), accessQueue_(std::make_shared<PFOperationQueue>()) {}

// A null error gives false, and so does the read code 260. Callers have to map their error as a
// write for a missing file to match.
bool MXKConcreteFileSystemPrimitives::isNoSuchFileError(const PFErrorRef& error) {
  return error && error->isErrorWithDomainCode(PFCocoaErrorDomain, MXKFileNoSuchFileError);
}

// MARK: Plain operations

bool MXKConcreteFileSystemPrimitives::directoryAtURLContainsItemAtURL(const PFURL& directory, const PFURL& item) {
  // Paths of other URL kinds do not name local files, so they are not compared.
  if (!directory.isFileURL() || !item.isFileURL()) return false;
  return PFPathIsInside(item.path(), directory.path());
}

std::string MXKConcreteFileSystemPrimitives::displayNameAtURL(const PFURL& url) {
  return PFDisplayNameAtPath(url.path());
}

// Mode 0700 keeps new directories private to the owner, as 0600 does for the files written below.
bool MXKConcreteFileSystemPrimitives::makeDirectoryAtURL(const PFURL& url, PFErrorRef* error) {
  PFErrorRef e;
  if (fileManager_->createDirectoryAtPath(url.path(), true, 0700, &e)) return true;
  return MXKFailWithFileError(error, e, MXKFileAccess::Write);
}

bool MXKConcreteFileSystemPrimitives::removeItemAtURL(const PFURL& url, PFErrorRef* error) {
  PFErrorRef e;
  if (fileManager_->removeItemAtPath(url.path(), &e)) return true;
  // Mapped before it is tested, and as a write, because that gives a missing file code 4, the one
  // isNoSuchFileError() accepts; mapped as a read it would be 260 and removal of an absent item
  // would fail. On this success path the caller's error is left untouched.
  PFErrorRef mapped = MXKFileErrorFromPOSIX(e, MXKFileAccess::Write);
  if (isNoSuchFileError(mapped)) return true;
  return PFSetError(error, mapped);
}

bool MXKConcreteFileSystemPrimitives::moveItemAtURLToURL(const PFURL& source, const PFURL& destination,
                                                         PFErrorRef* error) {
  PFErrorRef e;
  if (fileManager_->moveItemAtPath(source.path(), destination.path(), &e)) return true;
  return MXKFailWithFileError(error, e, MXKFileAccess::Write);
}

bool MXKConcreteFileSystemPrimitives::copyItemAtURLToURL(const PFURL& source, const PFURL& destination,
                                                         PFErrorRef* error) {
  PFErrorRef e;
  if (fileManager_->copyItemAtPath(source.path(), destination.path(), &e)) return true;
  return MXKFailWithFileError(error, e, MXKFileAccess::Write);
}

// Takes one of three routes. Atomic alone replaces the target through the file manager; atomic
// without overwriting stages a complete file and moves it into place; the rest write straight into
// the target, where a reader can see a half-written file.
bool MXKConcreteFileSystemPrimitives::writeDataToURLOptions(const PFData& data, const PFURL& url, unsigned options,
                                                            PFErrorRef* error) {
  const std::string path = url.path();
  const bool atomic = options & MXKDataWritingAtomic;
  const bool noOverwrite = options & MXKDataWritingWithoutOverwriting;
  PFErrorRef e;
  if (atomic && !noOverwrite) {
    if (fileManager_->writeDataAtomically(data, path, 0600, &e)) return true;
    return MXKFailWithFileError(error, e, MXKFileAccess::Write);
  }
  if (atomic) {
    // Atomic and never replacing: write beside the target, then rename without replacing.
    PFAtomicFileWriter writer;
    // Nothing has touched the target at this point, so a failed open or write leaves it as it was.
    if (!writer.open(path, 0600, &e) || !writer.write(data.data(), data.size(), &e))
      return MXKFailWithFileError(error, e, MXKFileAccess::Write);
    // An early exit that saves the staging when the name is already taken. It does not settle the
    // matter, as another process can create the file right after it; the move below does.
    if (fileManager_->fileExistsAtPath(path)) return MXKFailWithFileError(error, PFFileError(EEXIST, path), MXKFileAccess::Write);
    // A hard link gives the finished data a second name beside the first, without copying. The
    // move then uses up that name while the writer keeps its own temporary one. A writer at /a/t1
    // would be staged as /a/t1.staged.
    const std::string staged = writer.temporaryPath() + ".staged";
    if (::link(writer.temporaryPath().c_str(), staged.c_str()) != 0) return MXKFailWithFileError(error, PFFileError(errno, path), MXKFileAccess::Write);
    // The move refuses an existing destination, so a file created since the check above survives
    // and the caller gets the error.
    const bool moved = fileManager_->moveItemAtPath(staged, path, &e);
    // The staged link is ours: removing it is a best effort that must not hide the move's error.
    if (!moved) (void)fileManager_->removeItemAtPath(staged);
    return moved || MXKFailWithFileError(error, e, MXKFileAccess::Write);
  }
  // O_EXCL makes the existence test and the creation one step in the kernel, so two writers cannot
  // both succeed. O_TRUNC instead empties an existing file at once, before the first byte is
  // written.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (noOverwrite ? O_EXCL : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return MXKFailWithFileError(error, PFFileError(errno, path), MXKFileAccess::Write);
  std::size_t done = 0;
  // write() may accept less than it was given: with 10 bytes of which 4 are taken, the next turn
  // starts at offset 4 and asks for 6. Empty data skips the loop and leaves an empty file.
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // A signal interrupted the call before it wrote anything, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close() can overwrite errno and the caller would see the wrong
      // reason.
      const int err = errno;
      ::close(fd);
      return MXKFailWithFileError(error, PFFileError(err, path), MXKFileAccess::Write);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on close, so success is not known until this
  // returns 0.
  if (::close(fd) != 0) return MXKFailWithFileError(error, PFFileError(errno, path), MXKFileAccess::Write);
  return true;
}

bool MXKConcreteFileSystemPrimitives::setResourcesOnURL(const MXKURLResources& resources, const PFURL& url,
                                                        PFErrorRef* error) {
  PFErrorRef e;
  if (PFSetResourceValues(url.path(), resources.underlyingResources(), &e)) return true;
  return MXKFailWithFileError(error, e, MXKFileAccess::Write);
}

bool MXKConcreteFileSystemPrimitives::fileExistsAtURL(const PFURL& url) {
  return fileManager_->fileExistsAtPath(url.path());
}

std::optional<PFData> MXKConcreteFileSystemPrimitives::dataWithContentsOfURL(const PFURL& url, PFErrorRef* error) {
  PFErrorRef e;
  auto data = fileManager_->contentsAtPath(url.path(), 64u << 20, &e);
  // The helper fills in the caller's error; its false result is not needed, as the empty optional
  // already signals failure.
  if (!data) MXKFailWithFileError(error, e, MXKFileAccess::Read);
  return data;
}

std::optional<std::vector<PFURL>> MXKConcreteFileSystemPrimitives::contentsOfDirectoryAtURL(const PFURL& url,
                                                                                            PFErrorRef* error) {
  PFErrorRef e;
  auto names = fileManager_->contentsOfDirectoryAtPath(url.path(), true, &e);
  // The comma expression fills in the error and then yields the empty optional. The same form
  // returns null pointers in other methods here.
  if (!names) return MXKFailWithFileError(error, e, MXKFileAccess::Read), std::nullopt;
  std::vector<PFURL> out;
  for (const auto& name : *names) {
    const std::string path = PFPathByAppendingComponent(url.path(), name);
    // Starts as false, so an entry that vanished since the listing is still returned, as a plain
    // file URL.
    bool isDirectory = false;
    fileManager_->fileExistsAtPath(path, &isDirectory);
    out.push_back(PFURL::fileURLWithPath(path, isDirectory));
  }
  return out;
}

// Asks the platform for the values first, then adds the two drive keys from the drive itself, and
// only if they were requested. A failed platform lookup ends the call before the drive is asked.
std::shared_ptr<MXKURLResources> MXKConcreteFileSystemPrimitives::resourceValuesForKeysFromURL(
    const std::vector<std::string>& keys, const PFURL& url, PFErrorRef* error) {
  PFErrorRef e;
  auto values = PFResourceValuesForKeys(url.path(), keys, &e);
  if (!values) return MXKFailWithFileError(error, e, MXKFileAccess::Read), nullptr;
  for (const auto& key : keys) {
    if (key == PFURLIsUbiquitousItemKey) {
      (*values)[key] = isUbiquitousItemAtURL(url);
    } else if (key == PFURLUbiquitousItemDownloadingStatusKey) {
      // An item without a drive status gets no value from the drive for this key, so callers must
      // be ready for it to be missing.
      if (auto status = MXKNimbraDrive::statusOfItem(url.path())) (*values)[key] = MXKNimbraDrive::statusValue(*status);
    }
  }
  return std::make_shared<MXKURLResources>(std::move(*values));
}

std::shared_ptr<MXKURLResources> MXKConcreteFileSystemPrimitives::promisedResourceValuesForKeysFromURL(
    const std::vector<std::string>& keys, const PFURL& url, PFErrorRef* error) {
  // Items of the local drive keep their entry when evicted, so promised values are the item's own.
  return resourceValuesForKeysFromURL(keys, url, error);
}

namespace {
// The open flag of descriptors that only watch for file events.
constexpr std::int32_t kEventOnlyOpenFlag = 0x8000;
}  // namespace

// MARK: Descriptors and sources

std::shared_ptr<MXKFileDescriptor> MXKConcreteFileSystemPrimitives::openURLOptions(const PFURL& url,
                                                                                   std::int32_t flags,
                                                                                   PFErrorRef* error) {
  // Descriptors never leak into programs this process starts. One opened
  // only to watch for events is never read, so it never waits for a pipe's
  // writer.
  const int extra = O_CLOEXEC | ((flags & kEventOnlyOpenFlag) ? O_NONBLOCK : 0);
  // The caller's flags are passed on with the extra ones added; nothing is removed from them.
  const int fd = ::open(url.path().c_str(), flags | extra, 0);
  if (fd < 0) return PFSetError(error, PFError::posixError(errno)), nullptr;
  return std::make_shared<MXKConcreteFileDescriptor>(fd);
}

PFDispatchSourceRef MXKConcreteFileSystemPrimitives::dispatchSourceForFileDescriptorOptions(
    const MXKFileDescriptor& descriptor, std::uint32_t mask) {
  return PFDispatchSource::makeVnodeSource(descriptor.rawValue(), mask);
}

// MARK: Bookmarks

std::optional<PFData> MXKConcreteFileSystemPrimitives::bookmarkDataForURLOptionsIncludingResourceValuesForKeys(
    const PFURL& url, unsigned, const std::optional<std::vector<std::string>>& keys, PFErrorRef* error) {
  PFErrorRef e;
  // Absent keys and an empty key list mean the same here. The options parameter is unnamed because
  // it has no effect.
  auto data = MXKBookmarkData::bookmarkForPath(url.path(), keys.value_or(std::vector<std::string>{}), &e);
  if (!data) MXKFailWithFileError(error, e, MXKFileAccess::Read);
  return data;
}

std::optional<PFURL> MXKConcreteFileSystemPrimitives::URLFromBookmarkDataOptionsIsStale(const PFData& bookmark,
                                                                                        unsigned, bool* isStale,
                                                                                        PFErrorRef* error) {
  // The resolver writes into the caller's error directly, so this failure does not go through the
  // mapping used when a bookmark is made.
  auto path = MXKBookmarkData::resolve(bookmark, isStale, error);
  if (!path) return std::nullopt;
  // The path is looked up after resolving, so the URL reflects whether the item is a directory
  // now, not when the bookmark was made.
  bool isDirectory = false;
  fileManager_->fileExistsAtPath(*path, &isDirectory);
  return PFURL::fileURLWithPath(*path, isDirectory);
}

std::shared_ptr<MXKURLResources> MXKConcreteFileSystemPrimitives::resourceValuesForKeysFromBookmarkData(
    const std::vector<std::string>& keys, const PFData& bookmark) {
  // Null means the bookmark gave no stored values at all. Keys it merely lacks are skipped: asking
  // for two keys when one is stored gives a result with one entry.
  auto stored = MXKBookmarkData::resourceValues(bookmark);
  if (!stored) return nullptr;
  PFValue::Dictionary values;
  for (const auto& key : keys)
    if (auto it = stored->find(key); it != stored->end()) values.emplace(key, it->second);
  return std::make_shared<MXKURLResources>(std::move(values));
}

// Items here carry no security scope: access is whatever the file's permissions allow.
bool MXKConcreteFileSystemPrimitives::startAccessingBookmarkURL(const PFURL& url) { return url.isFileURL(); }

// Starting access acquires nothing, so there is nothing to release and unbalanced calls do no
// harm.
void MXKConcreteFileSystemPrimitives::stopAccessingBookmarkURL(const PFURL&) {}

// MARK: Nodes

std::shared_ptr<MXKFileSystemNode> MXKConcreteFileSystemPrimitives::nodeForURL(const PFURL& url, PFErrorRef* error) {
  PFErrorRef e;
  auto wrapper = PFFileWrapper::wrapperWithPath(url.path(), &e);
  if (!wrapper) return MXKFailWithFileError(error, e, MXKFileAccess::Read), nullptr;
  return std::make_shared<MXKFileWrapperBackedFileSystemNode>(wrapper);
}

std::shared_ptr<MXKFileSystemNode> MXKConcreteFileSystemPrimitives::emptyDirectoryNode() {
  return std::make_shared<MXKFileWrapperBackedFileSystemNode>(PFFileWrapper::directoryWithFileWrappers());
}

// MARK: Coordination

MXKFileSystemPrimitives::IntentRef MXKConcreteFileSystemPrimitives::readingIntentForURLOptions(const PFURL& url,
                                                                                               unsigned options) {
  return std::make_shared<MXKCoordinatedFileAccessIntent>(url, MXKCoordinatedFileAccessIntent::Kind::Reading, options);
}

MXKFileSystemPrimitives::IntentRef MXKConcreteFileSystemPrimitives::writingIntentForURLOptions(const PFURL& url,
                                                                                               unsigned options) {
  return std::make_shared<MXKCoordinatedFileAccessIntent>(url, MXKCoordinatedFileAccessIntent::Kind::Writing, options);
}

// Shared engine of the batch copy, move and removal. The intents are coordinated together, then
// the steps run one after another inside that single access. A failed step does not stop the later
// ones: if the second of three fails, the first and third are still done and the completion gets a
// partial failure with one entry, under keys[1].
void MXKConcreteFileSystemPrimitives::coordinateBatch(std::vector<IntentRef> intents, std::vector<PFURL> keys,
                                                      std::size_t count, Step step, Completion completion) {
  // Every call of the completion goes to the main queue, after this returns.
  auto finish = [completion = std::move(completion)](PFErrorRef error) {
    PFRunLoop::main().performBlock([completion, error] {
      if (completion) completion(error);
    });
  };
  // Done before queueing so that a wrong intent class is caught on the calling thread.
  auto platform = platformIntents(intents);
  accessQueue_->addOperationWithBlock([platform, keys = std::move(keys), count, step = std::move(step), finish] {
    PFValue::Dictionary failures;
    // The block may capture local variables by reference because coordinate() has finished with it
    // when it returns; the failures are read right after.
    PFErrorRef coordinationError = MXKFileCoordinator::coordinate(platform, [&] {
      for (std::size_t i = 0; i < count; ++i) {
        PFErrorRef error;
        // Keyed by URL, so if the same URL occurs twice and both steps fail, the later error
        // replaces the earlier.
        if (!step(i, &error)) failures[keys[i].absoluteString()] = PFErrorValue(error);
      }
    });
    // A coordination error is reported by itself and takes precedence over collected step
    // failures.
    if (coordinationError) return finish(coordinationError);
    finish(failures.empty() ? nullptr : partialFailureError(std::move(failures)));
  });
}

// Lists all sources first and then all destinations, so with n pairs, pair i has its source at i
// and its destination at n + i. With three pairs, pair 1 uses intents 1 and 4. The step depends on
// this layout, so both loops must keep the order of `pairs`.
void MXKConcreteFileSystemPrimitives::coordinatePairs(
    const std::vector<PairRef>& pairs, IntentRef (MXKConcreteFileSystemPrimitives::*sourceIntent)(const PFURL&, unsigned),
    unsigned sourceOptions, Transfer transfer, Completion completion) {
  std::vector<IntentRef> intents;
  std::vector<PFURL> keys;
  for (const auto& pair : pairs) {
    intents.push_back((this->*sourceIntent)(pair->sourceURL(), sourceOptions));
    keys.push_back(pair->sourceURL());
  }
  for (const auto& pair : pairs)
    intents.push_back(writingIntentForURLOptions(pair->destinationURL(), MXKFileCoordinatorWritingForReplacing));
  const std::size_t n = pairs.size();
  // Keeps the object alive until the queued work is over, even if the caller drops it meanwhile.
  // This needs an object that a shared pointer already owns.
  auto self = sharedAs<MXKConcreteFileSystemPrimitives>();
  coordinateBatch(intents, std::move(keys), n,
                  [self, intents, n, transfer](std::size_t i, PFErrorRef* error) {
                    // Reads the URLs from the coordinated intents when the step runs, not from the
                    // pairs. The call through the member pointer is still virtual, so an override
                    // of the copy or move in a subclass is used.
                    return ((*self).*transfer)(intents[i]->URL(), intents[n + i]->URL(), error);
                  },
                  std::move(completion));
}

void MXKConcreteFileSystemPrimitives::coordinateCopyWithActionPairsCompletion(const std::vector<PairRef>& pairs,
                                                                              Completion completion) {
  // Copying leaves the source alone, so a reading intent is enough for it; the destinations get
  // writing intents.
  coordinatePairs(pairs, &MXKConcreteFileSystemPrimitives::readingIntentForURLOptions,
                  MXKFileCoordinatorReadingWithoutChanges, &MXKConcreteFileSystemPrimitives::copyItemAtURLToURL,
                  std::move(completion));
}

void MXKConcreteFileSystemPrimitives::coordinateMoveWithActionPairsCompletion(const std::vector<PairRef>& pairs,
                                                                              Completion completion) {
  // A move takes the source away from its place, so the source needs a writing intent as well.
  coordinatePairs(pairs, &MXKConcreteFileSystemPrimitives::writingIntentForURLOptions,
                  MXKFileCoordinatorWritingForMoving, &MXKConcreteFileSystemPrimitives::moveItemAtURLToURL,
                  std::move(completion));
}

void MXKConcreteFileSystemPrimitives::removeCoordinatedItemsAtURLsCompletion(const std::vector<PFURL>& urls,
                                                                             Completion completion) {
  std::vector<IntentRef> intents;
  for (const auto& url : urls) intents.push_back(writingIntentForURLOptions(url, MXKFileCoordinatorWritingForDeleting));
  auto self = sharedAs<MXKConcreteFileSystemPrimitives>();
  // The URLs serve as failure keys and there is one intent per item. The step uses
  // removeItemAtURL(), so an item that is already missing counts as removed and does not appear
  // among the failures.
  coordinateBatch(intents, urls, urls.size(),
                  [self, intents](std::size_t i, PFErrorRef* error) {
                    return self->removeItemAtURL(intents[i]->URL(), error);
                  },
                  std::move(completion));
}

void MXKConcreteFileSystemPrimitives::coordinateReadingItemAtURLOptionsErrorByAccessor(
    const PFURL& url, unsigned options, PFErrorRef* error, const std::function<void(const PFURL&)>& accessor) {
  auto intent = std::make_shared<MXKCoordinatedFileAccessIntent>(url, MXKCoordinatedFileAccessIntent::Kind::Reading,
                                                                 options);
  // Coordinates on the calling thread and runs the accessor inside the access. The caller's error
  // is written only when coordination fails and otherwise keeps its old value, so it should start
  // out null.
  if (PFErrorRef e = MXKFileCoordinator::coordinate({intent}, [&] { accessor(intent->URL()); })) PFSetError(error, e);
}

void MXKConcreteFileSystemPrimitives::coordinateWritingItemAtURLOptionsErrorByAccessor(
    const PFURL& url, unsigned options, PFErrorRef* error, const std::function<void(const PFURL&)>& accessor) {
  auto intent = std::make_shared<MXKCoordinatedFileAccessIntent>(url, MXKCoordinatedFileAccessIntent::Kind::Writing,
                                                                 options);
  if (PFErrorRef e = MXKFileCoordinator::coordinate({intent}, [&] { accessor(intent->URL()); })) PFSetError(error, e);
}

// Calls the accessor once per request, on `queue` and not on the main queue. Unlike a batch
// completion it is called without a null test, so it must be set.
void MXKConcreteFileSystemPrimitives::coordinateAccessWithIntentsQueueByAccessor(const std::vector<IntentRef>& intents,
                                                                                 const PFOperationQueueRef& queue,
                                                                                 Completion accessor) {
  auto platform = platformIntents(intents);
  PF_PARAMETER_ASSERT(queue);
  queue->addOperationWithBlock([platform, accessor = std::move(accessor)] {
    bool ran = false;
    PFErrorRef error = MXKFileCoordinator::coordinate(platform, [&] {
      // Set before the accessor runs and tested afterwards in place of the error. This way an
      // error returned after the accessor has run cannot cause a second call.
      ran = true;
      accessor(nullptr);
    });
    if (!ran) accessor(error);
  });
}

void MXKConcreteFileSystemPrimitives::addFilePresenter(const std::shared_ptr<PFFilePresenter>& presenter) {
  MXKFileCoordinator::addFilePresenter(presenter);
}

void MXKConcreteFileSystemPrimitives::removeFilePresenter(const std::shared_ptr<PFFilePresenter>& presenter) {
  MXKFileCoordinator::removeFilePresenter(presenter);
}

// MARK: Bundles

PFURL MXKConcreteFileSystemPrimitives::resourcesDirectoryURLForBundle(const PFBundle& bundle) {
  return PFURL::fileURLWithPath(bundle.resourcePath(), true);
}

std::vector<PFURL> MXKConcreteFileSystemPrimitives::URLsForResourcesWithExtensionInBundle(const std::string& extension,
                                                                                         const PFBundle& bundle) {
  std::vector<PFURL> out;
  for (const auto& path : bundle.pathsForResourcesOfType(extension)) out.push_back(PFURL::fileURLWithPath(path));
  return out;
}

// MARK: Extended attributes

bool MXKConcreteFileSystemPrimitives::hasExtendedAttributeForURLName(const PFURL& url, const std::string& name) {
  auto value = PFGetExtendedAttribute(url.path(), name);
  // Tests for empty as well, so this agrees with the getter, which returns nothing for an empty
  // value.
  return value && !value->empty();
}

std::optional<PFData> MXKConcreteFileSystemPrimitives::getExtendedAttributeForURLName(const PFURL& url,
                                                                                     const std::string& name) {
  PFErrorRef error;
  auto value = PFGetExtendedAttribute(url.path(), name, &error);
  if (!value) {
    // Only a value that changed size between asking its size and reading it
    // is a failed read; a missing item or attribute, or a file system without
    // attributes, simply has no value.
    if (error && error->isErrorWithDomainCode(PFPOSIXErrorDomain, ERANGE))
      mxk_lessonaryGeneral().error("Error reading xattr: %d", error->code());
    else
      mxk_lessonaryGeneral().info("No xattr value");
    return std::nullopt;
  }
  // An empty value is treated like a missing attribute, so a returned value has at least one byte.
  if (value->empty()) {
    mxk_lessonaryGeneral().info("No xattr value");
    return std::nullopt;
  }
  return value;
}

// Reports failure as false without a reason. Storing an empty value, even when it succeeds, reads
// back as no attribute through the two methods above.
bool MXKConcreteFileSystemPrimitives::setExtendedAttributeForURLNameValue(const PFURL& url, const std::string& name,
                                                                         const PFData& value) {
  return PFSetExtendedAttribute(url.path(), name, value);
}


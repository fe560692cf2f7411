/*
 * Builds the surroundings in which a shared link inbox is tested and lets a test play the devices
 * and the downloader by hand. A share goes to the manager, the recording downloader parks each
 * download with its completion in `downloads`, and finishDownload() or failDownload() later runs
 * that completion. What the manager then reports lands in the delegate's lists. SetUp() has to
 * make the mapping and the delegate before restart(), which hands both to the new manager. They
 * and the recorded downloads outlive a restart, while the manager and its stores are made anew.
 */
#pragma once
// An inbox on the test home's shared container (its manifest and trash
// bookmarks on disk), a class whose devices "dev-sam" and "dev-ali" belong to
// Sam and Ali, a delegate that records, and a downloader whose downloads the
// test finishes by hand.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKSharedLinkManager.h"
#include "MentorixKit/apps_sharing/MXKSharedLinkManagerDelegate.h"
#include "MentorixKit/apps_sharing/tests/MXKSharedLinkTestSupport.h"
#include "MentorixKit/classsession/MXKDeviceToStudentMapping.h"
#include "MentorixKit/core/files/MXKFileManagerAdditions.h"
#include "MentorixKit/core/storage/MXKFileBackedObjectStore.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/resources/LSKResource.h"
#include "platform/lessonarykit/values/LSKStudentShareUserInfoKeys.h"

class MXKTestDeviceMapping : public MXKDeviceToStudentMapping {
 public:
  std::optional<std::string> studentIdentifierForDeviceIdentifier(const std::string& device) const override {
    auto found = students.find(device);
    // An unknown device gives nullopt rather than an empty name; the inbox drops a share whose
    // device has no student.
    return found == students.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  std::map<std::string, std::string> students{{"dev-sam", "sam"}, {"dev-ali", "ali"}};
};

class MXKRecordingSharedLinkDelegate : public MXKSharedLinkManagerDelegate {
 public:
  using Links = std::vector<MXKSharedLinkRef>;
  void linkManagerDidDeleteLinks(MXKSharedLinkManager&, const Links& links) override { deleted.push_back(links); }
  void linkManagerDidAddLinks(MXKSharedLinkManager&, const Links& links) override { added.push_back(links); }
  void linkManagerDidUpdateLinks(MXKSharedLinkManager&, const Links& links) override { updated.push_back(links); }
  // One entry per call, not per item: `added.size()` counts the reports and `added[0].size()` the
  // links in the first one.
  std::vector<Links> deleted, added, updated;
};

// A store that can be told to refuse every write.
class MXKRefusingObjectStore : public MXKInMemoryObjectStore {
 public:
  bool setStoredValueForKey(const PFValue& value, const std::string& key, PFErrorRef* error) override {
    // The flag is read at each write, before the base class is reached, so a refused value is not
    // kept in memory either.
    if (failWrites) return PFSetError(error, PFFileError(ENOSPC, key));
    return MXKInMemoryObjectStore::setStoredValueForKey(value, key, error);
  }
  bool failWrites = false;
};

class MXKSharedLinkManagerTest : public MXKSharedLinkTest {
 protected:
  // A download stays here after it is finished, so an index keeps its meaning for the whole test,
  // also across restart().
  struct PendingDownload {
    MXKSharedLinkManager::Download download;
    MXKSharedLinkManager::DownloadCompletion completion;
  };

  void SetUp() override {
    MXKSharedLinkTest::SetUp();
    mapping = std::make_shared<MXKTestDeviceMapping>();
    delegate = std::make_shared<MXKRecordingSharedLinkDelegate>();
    failingStore = std::make_shared<MXKRefusingObjectStore>();
    restart();
    // Tests read `deleted` from its first entry, so anything reported while the first inbox was
    // set up must not count.
    delegate->deleted.clear();
  }

  // A new inbox on the same folders, as after a daemon restart.
  void restart() {
    // Both stores are made again on the same directories, so the new inbox can know of earlier
    // items and trash copies only through what was written to disk.
    manager = MXKSharedLinkManager::make(
        std::make_shared<MXKFileBackedObjectStore>(*mxk_sharedLinksManifestDirectoryURL()),
        std::make_shared<MXKFileBackedObjectStore>(
            mxk_sharedLinksDirectoryURL()->URLByAppendingPathComponent("TrashedCopies", true)));
    manager->setDelegate(delegate);
    manager->setActiveCourseIdentifier(course);
    manager->setDeviceToStudentMapping(mapping);
    manager->setDownloader(recordingDownloader());
  }

  MXKSharedLinkManager::Downloader recordingDownloader() {
    return [this](const MXKSharedLinkManager::Download& download, MXKSharedLinkManager::DownloadCompletion completion) {
      downloads.push_back({download, std::move(completion)});
    };
  }

  void finishDownload(std::size_t index, std::vector<PFURL> files) {
    // A failed ASSERT in a helper returns from the helper alone; the test goes on after it.
    ASSERT_LT(index, downloads.size());
    downloads[index].completion(std::move(files), nullptr);
  }
  void failDownload(std::size_t index, PFErrorRef error) {
    ASSERT_LT(index, downloads.size());
    downloads[index].completion(std::nullopt, std::move(error));
  }

  static PFValue::Dictionary webShare(const std::string& url, bool withPreview = false) {
    PFValue::Dictionary share{{LSKSharedURLUserInfoKey, PFValue(url)},
                              {LSKSharedURLDisplayNameUserInfoKey, PFValue("A page")},
                              {LSKSharedURLSourceBundleIdentifierUserInfoKey, PFValue("com.vorel.browser")}};
    if (withPreview) share[LSKSharedURLPreviewImageDataUserInfoKey] = PFValue(PFData{1, 2, 3});
    return share;
  }

  // Each file with the size its device announces (0 when not given).
  static PFValue::Dictionary fileShare(const std::vector<std::string>& names, const std::vector<std::int64_t>& sizes = {}) {
    PFValue::Array resources;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto& name = names[i];
      // The name is percent-encoded because URLWithString() gives an optional that is dereferenced
      // at once, and names in the tests hold characters such as U+202E. The plain name travels
      // separately in setFileName().
      LSKResource resource(*PFURL::URLWithString("lskdevice://dev-sam/shared/" + PFURL::percentEncode(name)));
      resource.setFileName(name);
      // `sizes` may be shorter than `names`; the files past its end announce no size.
      if (i < sizes.size()) resource.setFileSize(sizes[i]);
      resources.emplace_back(resource.dictionaryRepresentation());
    }
    return {{LSKSharedURLDisplayNameUserInfoKey, PFValue("Files")}, {LSKSharedURLResourcesKey, PFValue(resources)}};
  }

  // Makes a link without going through a share, for tests that hand items straight to addLinks()
  // or upsertLinks(). Each call draws a new UUID, so two links with the same URL are still two
  // items.
  MXKSharedLinkRef webLink(const std::string& url) {
    return std::make_shared<MXKSharedLink>(PFUUID::UUID(), course, "sam", PFDate::now(), std::string("A page"),
                                           MXKSharedLinkFileTypeURL, PFURL::URLWithString(url), false, std::nullopt);
  }

  // A file item as a finished share leaves it.
  MXKSharedLinkRef storedFileLink(const std::string& name) {
    // The new download gets the old size as its index, whatever the test has recorded before. This
    // works because the downloader is called before deviceDidShareLink() returns.
    const std::size_t before = downloads.size();
    manager->deviceDidShareLink("dev-sam", fileShare({name}));
    finishDownload(before, {downloadedFile(name)});
    return delegate->added.back().front();
  }

  std::size_t resourceFolders() {
    auto names = PFFileManager::defaultManager().contentsOfDirectoryAtPath(mxk_sharedLinksResourcesDirectoryURL()->path());
    // A missing resources directory counts as 0, the same as an empty one.
    return names ? names->size() : 0;
  }

  std::shared_ptr<MXKTestDeviceMapping> mapping;
  std::shared_ptr<MXKRecordingSharedLinkDelegate> delegate;
  std::shared_ptr<MXKRefusingObjectStore> failingStore;
  std::shared_ptr<MXKSharedLinkManager> manager;
  std::vector<PendingDownload> downloads;
};

#pragma once
// The daemon's inbox of what students share with the teacher. A share from a
// device of the active class becomes one item per web link or per file: a
// web link is stored at once, each file after its download from the device.
// Items live in the manifest (one keyed archive per item) and own a resource
// folder each; the delegate hears of every item stored, updated or deleted.
//
// Trash copies (the app's delete with undo) are remembered by bookmark in a
// store of their own, so an untrash or delete after a restart still finds
// and removes them; a copy the user took back out of the trash is left alone.
//
// Main thread only. Failures inside are logged; reads go to the store every
// time.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKSharedLink.h"
#include "MentorixKit/classsession/MXKSharedLinkInbox.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFURL.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFValue.h"

class LSKResource;
class MXKDeviceToStudentMapping;
class MXKObjectStoring;
class MXKSharedLinkContext;
class MXKSharedLinkManagerDelegate;

class MXKSharedLinkManager : public PFObject, public MXKSharedLinkInbox {
 public:
  using Links = std::vector<MXKSharedLinkRef>;
  using Identifiers = std::set<PFUUID>;

  // One file to fetch from the device that shared it.
  struct Download {
    FWFControlGroupIdentifierRef courseIdentifier;
    std::string studentIdentifier;
    std::string deviceIdentifier;
    std::shared_ptr<LSKResource> resource;
  };
  // Called once on the main thread: the downloaded files' URLs, or an error.
  using DownloadCompletion = std::function<void(std::optional<std::vector<PFURL>> fileURLs, PFErrorRef error)>;
  using Downloader = std::function<void(const Download& download, DownloadCompletion completion)>;

  // Observes the share notification and collects garbage on a later turn of
  // the main loop (after the creator set the delegate). `trashedBookmarks`
  // keeps the trash copies' bookmarks across restarts; without it they are
  // kept in memory only.
  static std::shared_ptr<MXKSharedLinkManager> make(std::shared_ptr<MXKObjectStoring> store,
                                                    std::shared_ptr<MXKObjectStoring> trashedBookmarks = nullptr);
  MXKSharedLinkManager(std::shared_ptr<MXKObjectStoring> store, std::shared_ptr<MXKObjectStoring> trashedBookmarks);
  ~MXKSharedLinkManager() override;

  // MXKSharedLinkInbox
  void setActiveCourseIdentifier(FWFControlGroupIdentifierRef identifier) override { activeCourseIdentifier_ = identifier; }
  void setDeviceToStudentMapping(std::shared_ptr<MXKDeviceToStudentMapping> mapping) override {
    deviceToStudentMapping_ = std::move(mapping);
  }
  const FWFControlGroupIdentifierRef& activeCourseIdentifier() const { return activeCourseIdentifier_; }
  const std::shared_ptr<MXKDeviceToStudentMapping>& deviceToStudentMapping() const { return deviceToStudentMapping_; }

  void setDelegate(std::weak_ptr<MXKSharedLinkManagerDelegate> delegate) { delegate_ = std::move(delegate); }
  // Fetches the files of shares; without one, file shares are dropped.
  void setDownloader(Downloader downloader) { downloader_ = std::move(downloader); }
  // Whether the catalog knows its classes yet, so that garbage can be told
  // (a school directory's classes arrive after start-up); by default the
  // daemon's catalog answers.
  void setCatalogIsComplete(std::function<bool()> isComplete) { catalogIsComplete_ = std::move(isComplete); }

  // --- Reading ---
  Identifiers allLinkIdentifiers() const;
  Links allLinks() const;
  MXKSharedLinkRef linkWithIdentifier(const PFUUID& identifier) const;
  // The items found, in identifier order; identifiers without one are skipped.
  Links linksWithIdentifiers(const Identifiers& identifiers) const;
  Links linksMatchingPredicate(const std::function<bool(const MXKSharedLink&)>& predicate) const;
  Links linksForCourseIdentifier(const FWFControlGroupIdentifier& courseIdentifier) const;

  // --- Writing ---
  // Stores each item (an existing entry is replaced); answers the ones stored.
  Links addLinks(const Links& links);
  void removeLinksWithIdentifiers(const Identifiers& identifiers);
  // Stores the items; tells the delegate of the new ones stored as added and
  // of the others stored as updated.
  void upsertLinks(const Links& links);
  // Takes over only the read flag of each given item that the inbox holds;
  // everything else of the stored item stays, and unknown items are ignored.
  void updateReadStateOfLinks(const Links& links);
  // Removes the items, their trash copies and their folders.
  void deleteLinksWithIdentifiers(const Identifiers& identifiers);
  void trashLinksWithIdentifiers(const Identifiers& identifiers);
  void untrashLinksWithIdentifiers(const Identifiers& identifiers);
  // With no item at all the whole resources folder goes; otherwise the items
  // whose student left the course are deleted, but only once the catalog
  // knows its classes: until then no item is garbage.
  void collectGarbage();
  void cleanupLink(const MXKSharedLinkRef& link);

  // --- Share intake ---
  void deviceDidShareLink(const std::string& deviceIdentifier, const PFValue::Dictionary& userInfo);
  void downloadDidFinish(const std::shared_ptr<MXKSharedLinkContext>& context,
                         const std::optional<std::vector<PFURL>>& fileURLs, const PFErrorRef& error);
  void ingestFilesIntoLink(const std::vector<PFURL>& fileURLs, const MXKSharedLinkRef& link);

  // Whether a trash copy of the item is remembered.
  bool hasTrashedCopyOfLinkWithIdentifier(const PFUUID& identifier) const {
    return trashedBookmarksByLinkIdentifier_.count(identifier) > 0;
  }

 private:
  void startObserving();
  void delegateDidAddLinks(const Links& links);
  void delegateDidUpdateLinks(const Links& links);
  void delegateDidRemoveLinks(const Links& links);
  void loadTrashedBookmarks();
  void rememberTrashedBookmark(const PFUUID& identifier, const PFData& bookmark);
  void forgetTrashedBookmark(const PFUUID& identifier);

  std::shared_ptr<MXKObjectStoring> store_;
  std::shared_ptr<MXKObjectStoring> trashedBookmarkStore_;
  std::map<PFUUID, PFData> trashedBookmarksByLinkIdentifier_;
  std::shared_ptr<MXKDeviceToStudentMapping> deviceToStudentMapping_;
  FWFControlGroupIdentifierRef activeCourseIdentifier_;
  std::weak_ptr<MXKSharedLinkManagerDelegate> delegate_;
  Downloader downloader_;
  std::function<bool()> catalogIsComplete_;
  PFCancelableRef shareObservation_;
};

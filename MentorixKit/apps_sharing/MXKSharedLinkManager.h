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
// Bounds: a student shares at most 200 items and 1 GiB in one class and the
// inbox holds at most 5,000 items and 16 GiB (all settable); a share past
// any (downloads under way count, by the sizes their files announce) is
// refused whole, and the device is told so through the refuser. A download
// may bring no more than its file announced (the downloader is told the
// most it may take), and a web link's URL is at most kMaximumURLLength
// bytes. A file share whose download fails is also told to the device.
//
// Main thread only. Failures inside are logged. The manifest is read once,
// at the first read, and kept in memory beside the store from then on, so a
// fetch costs no store reads and a share no more as the inbox grows; readers
// get copies, never the kept items.

#include <cstdint>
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
    // The most bytes the file may have: a download that brings more fails
    // before it is kept anywhere.
    std::uint64_t maximumBytes = 0;
  };
  // Called once on the main thread: the downloaded files' URLs, or an error.
  using DownloadCompletion = std::function<void(std::optional<std::vector<PFURL>> fileURLs, PFErrorRef error)>;
  using Downloader = std::function<void(const Download& download, DownloadCompletion completion)>;
  // Tells the device that its share (named as the device sent it, when it
  // was) was not taken, and why.
  using Refuser = std::function<void(const std::string& deviceIdentifier, const std::optional<std::string>& itemName,
                                     const PFErrorRef& error)>;

  struct Bounds {
    std::size_t linksPerStudentInClass = 200;
    std::size_t linksInInbox = 5000;
    std::uint64_t bytesPerStudentInClass = std::uint64_t(1) << 30;
    std::uint64_t bytesInInbox = std::uint64_t(16) << 30;
  };
  // A longer web link is refused: no page needs one, and every view and the
  // opener would carry it whole.
  static constexpr std::size_t kMaximumURLLength = 8192;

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
  void setRefuser(Refuser refuser) { refuser_ = std::move(refuser); }
  void setBounds(Bounds bounds) { bounds_ = bounds; }
  const Bounds& bounds() const { return bounds_; }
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
  // `download` is the one that finished, as it was handed to the downloader.
  void downloadDidFinish(const std::shared_ptr<MXKSharedLinkContext>& context, const Download& download,
                         const std::optional<std::vector<PFURL>>& fileURLs, const PFErrorRef& error);
  // Stores the first file (of at most `maximumBytes`) as the link's document.
  [[nodiscard]] bool ingestFilesIntoLink(const std::vector<PFURL>& fileURLs, const MXKSharedLinkRef& link,
                                         std::uint64_t maximumBytes, PFErrorRef* error);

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
  // The kept manifest, read from the store at the first call.
  std::map<PFUUID, MXKSharedLinkRef>& keptLinks() const;
  // What a share takes of the bounds, or has taken while its downloads run.
  struct Reserved {
    std::size_t items = 0;
    std::uint64_t bytes = 0;
  };
  // The error a share of `wanted` more from the student gets, or nothing
  // when the inbox takes it.
  PFErrorRef refusalOfShare(const std::string& studentIdentifier, const Reserved& wanted) const;
  void refuseShare(const std::string& deviceIdentifier, const std::optional<std::string>& itemName,
                   const std::string& studentIdentifier, const PFErrorRef& error);
  void downloadDidEnd(const std::shared_ptr<MXKSharedLinkContext>& context, std::uint64_t reservedBytes);
  // The bytes an item keeps on disk (its document and preview), as found
  // when it was stored or first read.
  std::uint64_t keptBytesOfLink(const PFUUID& identifier) const;

  std::shared_ptr<MXKObjectStoring> store_;
  std::shared_ptr<MXKObjectStoring> trashedBookmarkStore_;
  std::map<PFUUID, PFData> trashedBookmarksByLinkIdentifier_;
  std::shared_ptr<MXKDeviceToStudentMapping> deviceToStudentMapping_;
  FWFControlGroupIdentifierRef activeCourseIdentifier_;
  std::weak_ptr<MXKSharedLinkManagerDelegate> delegate_;
  Downloader downloader_;
  Refuser refuser_;
  Bounds bounds_;
  mutable std::optional<std::map<PFUUID, MXKSharedLinkRef>> keptLinks_;
  mutable std::map<PFUUID, std::uint64_t> keptBytes_;
  // Downloads under way, in all and by student of the active class.
  Reserved pending_;
  std::map<std::pair<std::string, std::string>, Reserved> pendingByStudentInClass_;
  std::function<bool()> catalogIsComplete_;
  PFCancelableRef shareObservation_;
};

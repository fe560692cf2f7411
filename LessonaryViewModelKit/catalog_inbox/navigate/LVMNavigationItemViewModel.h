#pragma once
// The rows of the Navigate picker's tree. A node knows where a navigate
// request sends the students (url, Gradekit path, source app), what its row
// shows (title, icon, empty-state text), and reports changes of its icon
// (kind 0) or children (kind 1) up to its parent with the index path from
// itself down to the changed node; the tree's root posts them. A book node
// loads its chapters when asked (one fetch at a time; a failed one can be
// asked again). Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMTakeMeTooDestinationViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFIndexPath.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTOperation.h"

class LSKBook;
class LSKBookmark;
class LSKChapter;
class LVMBookProviding;
class MXKClassMember;
class MXKImage;
class MXKMentorixDaemonProxy;
class LVMGradekitEnabledApplication;
class LVMGradekitShareableItem;
class LVMConcreteNavigationItemViewModel;
using LVMNavigationItemRef = std::shared_ptr<LVMConcreteNavigationItemViewModel>;

enum LVMNavigationItemViewModelChange : unsigned { LVMNavigationItemViewModelChangeIcon = 0, LVMNavigationItemViewModelChangeChildren = 1 };

inline constexpr const char* LVMNavigationItemNoIconIdentifier = "MXKNavigationItemNoIconIdentifier";

class LVMNavigationItemParent {
 public:
  virtual ~LVMNavigationItemParent() = default;
  // `path` runs from the reporting child down to the changed node; empty
  // when the child itself changed.
  virtual void childOfItemAtPathDidChange(const LVMConcreteNavigationItemViewModel& child, const PFIndexPath& path,
                                          LVMNavigationItemViewModelChange change) = 0;
  virtual bool hasChildren() const = 0;
  virtual const std::vector<LVMNavigationItemRef>& children() const = 0;
};

class LVMConcreteNavigationItemViewModel : public PFObject,
                                           public LVMNavigationItemParent,
                                           public LVMTakeMeTooDestinationViewModel {
  LVM_NO_OBSERVABLE_KEYS(
      "a change goes up to the tree's root, which posts LVMNavigationItemViewModelDidChangeNotification");

 public:
  struct Fields {
    std::string title;
    std::optional<PFURL> url;
    std::optional<std::string> filePath;
    std::optional<std::string> iconBundleIdentifier;
    std::string sourceBundleIdentifier;
    std::uint64_t platform = 0;
    std::shared_ptr<MXKImage> icon;
    bool favorite = false, readingList = false, book = false;
    std::vector<LVMNavigationItemRef> children;
  };
  // Made, then its icon fetched when none was given.
  static LVMNavigationItemRef make(Fields fields);
  explicit LVMConcreteNavigationItemViewModel(Fields fields);
  // A bookmark, a folder with its whole subtree.
  static LVMNavigationItemRef makeWithBookmark(const LSKBookmark& bookmark);
  // A book (its cover, or the placeholder), its chapters not loaded yet.
  static LVMNavigationItemRef makeWithBook(const LSKBook& book);
  // A chapter with its subchapters; no icon.
  static LVMNavigationItemRef makeWithChapter(const LSKChapter& chapter);

  // "Bookmarks you add in Brovia will appear here.", "Books and PDFs you add
  // in Vorel Books will appear here." or "No Items".
  static std::string emptyStateTextForSourceBundleIdentifier(const std::string& sourceBundleIdentifier);

  std::string title() const override { return fields_.title; }
  void setTitle(std::string title) { fields_.title = std::move(title); }
  std::optional<PFURL> url() const override { return fields_.url; }
  std::string formatString() const override;
  const std::optional<std::string>& filePath() const { return fields_.filePath; }
  const std::optional<std::string>& iconBundleIdentifier() const { return fields_.iconBundleIdentifier; }
  const std::string& sourceBundleIdentifier() const { return fields_.sourceBundleIdentifier; }
  std::uint64_t platform() const { return fields_.platform; }
  const std::shared_ptr<MXKImage>& icon() const { return fields_.icon; }
  bool isTemplateImage() const { return !fields_.iconBundleIdentifier || fields_.iconBundleIdentifier->empty(); }
  bool isFavorite() const { return fields_.favorite; }
  bool isReadingList() const { return fields_.readingList; }
  bool isBook() const { return fields_.book; }
  const std::string& emptyStateText() const { return emptyStateText_; }
  virtual std::optional<std::vector<std::string>> gradekitPath() const { return std::nullopt; }

  std::shared_ptr<LVMNavigationItemParent> parent() const { return parent_.lock(); }
  bool hasParent() const { return !parent_.expired(); }
  void setParent(const std::shared_ptr<LVMNavigationItemParent>& parent) { parent_ = parent; }

  // Also for a book whose chapters are not loaded yet.
  bool hasChildren() const override { return !fields_.children.empty() || hasChapters_; }
  const std::vector<LVMNavigationItemRef>& children() const override { return fields_.children; }
  // Always reports a children change.
  void setChildren(std::vector<LVMNavigationItemRef> children);
  // Reports an icon change when the image is another one.
  void setIcon(std::shared_ptr<MXKImage> icon);
  void childOfItemAtPathDidChange(const LVMConcreteNavigationItemViewModel& child, const PFIndexPath& path,
                                  LVMNavigationItemViewModelChange change) override;

  // Books only (a book with a web address and a file; anything else is a
  // programming error): asks `provider` for the chapters, unless a fetch is
  // in flight. The chapters (an empty list too) become the children; a
  // failed fetch leaves them as they were.
  void fetchChaptersForItemWithProvider(LVMBookProviding& provider);
  bool isFetchingChapters() const { return isFetching_; }

  // A plain node of the same title, address, file, icon and flags; its
  // children are copies when it has any loaded. Neither its parent, nor a
  // Gradekit path, nor chapters still to load are carried over.
  LVMNavigationItemRef copy() const;

 protected:
  virtual void fetchIcon();
  void adoptChildren();
  std::shared_ptr<LVMNavigationItemParent> selfAsParent();

  Fields fields_;
  bool hasChapters_ = false;
  bool isFetching_ = false;
  std::string emptyStateText_;
  std::weak_ptr<LVMNavigationItemParent> parent_;
};

// An app that publishes progress contexts (a root of the tree) or one of its
// contexts. Its children are the record's contexts, rebuilt whenever the
// record's list of them changes. An app root's icon is the record's, else the
// one the process's application cache holds, and then the one of the first
// class member's device that has the app installed for the app's platform,
// fetched through the daemon (an app on no device keeps what it has).
class LVMConcreteGradekitNavigationItemViewModel : public LVMConcreteNavigationItemViewModel {
  LVM_NO_OBSERVABLE_KEYS(
      "a change goes up to the tree's root, which posts LVMNavigationItemViewModelDidChangeNotification");

 public:
  using ClassMembers = std::vector<std::shared_ptr<MXKClassMember>>;

  // Without a daemon proxy no device is asked until one is set.
  static std::shared_ptr<LVMConcreteGradekitNavigationItemViewModel> makeWithGradekitApplication(
      const std::shared_ptr<LVMGradekitEnabledApplication>& application, ClassMembers classMembers = {},
      std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy = nullptr);
  static std::shared_ptr<LVMConcreteGradekitNavigationItemViewModel> makeWithGradekitShareableItem(
      const std::shared_ptr<LVMGradekitShareableItem>& item);
  LVMConcreteGradekitNavigationItemViewModel(Fields fields, std::optional<std::vector<std::string>> gradekitPath)
      : LVMConcreteNavigationItemViewModel(std::move(fields)), gradekitPath_(std::move(gradekitPath)) {}

  std::optional<std::vector<std::string>> gradekitPath() const override { return gradekitPath_; }
  const std::shared_ptr<LVMGradekitEnabledApplication>& gradekitApplication() const { return application_; }
  const std::shared_ptr<LVMGradekitShareableItem>& gradekitShareableItem() const { return item_; }
  const ClassMembers& classMembers() const { return classMembers_; }
  const std::shared_ptr<MXKMentorixDaemonProxy>& daemonProxy() const { return daemonProxy_; }
  void setDaemonProxy(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy);

  // The first member whose device reports the app installed, for the app's
  // platform.
  std::shared_ptr<MXKClassMember> classMemberPossessingApplication() const;

 protected:
  void fetchIcon() override;

 private:
  void observeRecord();
  void fetchApplicationIconFromRemoteUser();
  void fetchOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);

  std::optional<std::vector<std::string>> gradekitPath_;
  std::shared_ptr<LVMGradekitEnabledApplication> application_;
  std::shared_ptr<LVMGradekitShareableItem> item_;
  ClassMembers classMembers_;
  std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy_;
  bool waitsForDaemonProxy_ = false;
  PFCancelableRef recordObservation_;
};

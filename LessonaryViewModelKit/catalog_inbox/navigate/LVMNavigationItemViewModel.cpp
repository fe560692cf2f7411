/*
 * Makes the nodes of the picker's tree from bookmarks, books, chapters, apps and the contexts
 * those apps publish, and keeps them current. A factory builds the children first, then the node,
 * and then makes the node their parent, which needs a shared_ptr to exist already. From then on a
 * new icon or child list is reported to the parent, and each level puts its own index in front of
 * the path until the report leaves the top. App nodes look for an icon in the local cache and on a
 * class member's device. Callbacks that outlive a call hold their node weakly.
 */
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMNavigationItemViewModel.h"

#include "LessonaryViewModelKit/catalog_inbox/books/LVMBooksProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitEnabledApplication.h"
#include "LessonaryViewModelKit/catalog_inbox/support/LVMCatalogOperationSteps.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKApplicationSource.h"
#include "MentorixKit/apps_sharing/MXKFetchApplicationOperation.h"
#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/values/MXKApplicationDescriptor.h"
#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/values/LSKBook.h"
#include "platform/lessonarykit/values/LSKBookmark.h"

// The calls to LVMLocalizedString() in this file pass these same texts as keys, curly quotes
// included, so a wording has to be changed in both places together.
LVM_LOCALIZED_TABLE("Localizable", {{"Bookmarks you add in Brovia will appear here.", "Bookmarks you add in Brovia will appear here."},
                                    {"Books and PDFs you add in Vorel Books will appear here.",
                                     "Books and PDFs you add in Vorel Books will appear here."},
                                    {"No Items", "No Items"},
                                    {"Go to “%@” on this Deskon", "Go to “%@” on this Deskon"},
                                    {"Go to “%@” on this Slatex", "Go to “%@” on this Slatex"}});

LVMNavigationItemRef LVMConcreteNavigationItemViewModel::make(Fields fields) {
  // Read before `fields` is moved into the node; afterwards the icon pointer here would be empty
  // in any case and each node would look for an icon.
  const bool hasIcon = fields.icon != nullptr;
  auto node = std::make_shared<LVMConcreteNavigationItemViewModel>(std::move(fields));
  node->adoptChildren();
  if (!hasIcon) node->fetchIcon();
  return node;
}

// Builds the whole subtree in one go by calling itself for each child, leaving out null ones. No
// icon identifier is set, so fetchIcon() picks one of the built-in images from the favorite and
// reading list flags and the children.
LVMNavigationItemRef LVMConcreteNavigationItemViewModel::makeWithBookmark(const LSKBookmark& bookmark) {
  Fields fields;
  fields.title = bookmark.name();
  fields.url = bookmark.URL();
  fields.sourceBundleIdentifier = MXKBroviaCurrentPlatformBundleIdentifier();
  fields.platform = static_cast<std::uint64_t>(MXKCurrentPlatform());
  fields.favorite = bookmark.isFavoritesFolder();
  fields.readingList = bookmark.isReadingListFolder();
  if (bookmark.isFolder()) {
    for (const auto& child : bookmark.children()) {
      if (child) fields.children.push_back(makeWithBookmark(*child));
    }
  }
  return make(std::move(fields));
}

LVMNavigationItemRef LVMConcreteNavigationItemViewModel::makeWithBook(const LSKBook& book) {
  Fields fields;
  if (book.image() && !book.image()->empty()) fields.icon = MXKImages::imageWithData(*book.image());
  // Covers both a book without image data and data that yields no image. With an icon in place
  // make() does not call fetchIcon().
  if (!fields.icon) fields.icon = MXKImages::mentorixKitImageNamed("MXKBookPlaceholder");
  fields.title = book.title();
  fields.url = book.webURL();
  fields.filePath = book.path();
  fields.sourceBundleIdentifier = MXKBooksCurrentPlatformBundleIdentifier();
  fields.platform = static_cast<std::uint64_t>(MXKCurrentPlatform());
  fields.book = true;
  auto node = make(std::move(fields));
  // Only the fact that chapters exist is noted here; the chapters themselves come later through
  // fetchChaptersForItemWithProvider().
  node->hasChapters_ = book.hasChapters();
  return node;
}

LVMNavigationItemRef LVMConcreteNavigationItemViewModel::makeWithChapter(const LSKChapter& chapter) {
  Fields fields;
  fields.title = chapter.title();
  fields.url = chapter.webURL();
  // This marker makes fetchIcon() return without setting an image. Left unset, the chapter would
  // get a bookmark or folder image instead.
  fields.iconBundleIdentifier = LVMNavigationItemNoIconIdentifier;
  fields.sourceBundleIdentifier = MXKBooksCurrentPlatformBundleIdentifier();
  fields.platform = static_cast<std::uint64_t>(MXKCurrentPlatform());
  for (const auto& subchapter : chapter.subchapters()) {
    if (subchapter) fields.children.push_back(makeWithChapter(*subchapter));
  }
  return make(std::move(fields));
}

// The text is derived from fields_, not from the parameter, which has been moved from by then.
// That requires fields_ to be declared ahead of emptyStateText_, as members are initialized in
// declaration order.
LVMConcreteNavigationItemViewModel::LVMConcreteNavigationItemViewModel(Fields fields)
    : fields_(std::move(fields)), emptyStateText_(emptyStateTextForSourceBundleIdentifier(fields_.sourceBundleIdentifier)) {}

std::string LVMConcreteNavigationItemViewModel::emptyStateTextForSourceBundleIdentifier(const std::string& source) {
  if (MXKIsBroviaBundleIdentifier(source)) return LVMLocalizedString("Bookmarks you add in Brovia will appear here.", "");
  if (MXKIsBooksBundleIdentifier(source)) {
    return LVMLocalizedString("Books and PDFs you add in Vorel Books will appear here.", "");
  }
  return LVMLocalizedString("No Items", "");
}

// The result still holds the "%@" placeholder, which the caller has to fill in. When no platform
// is known the Slatex wording is used.
std::string LVMConcreteNavigationItemViewModel::formatString() const {
  auto platform = MXK::P()->platform();
  return platform && platform->isVarnix() ? LVMLocalizedString("Go to “%@” on this Deskon", "")
                                          : LVMLocalizedString("Go to “%@” on this Slatex", "");
}

std::shared_ptr<LVMNavigationItemParent> LVMConcreteNavigationItemViewModel::selfAsParent() {
  return sharedAs<LVMConcreteNavigationItemViewModel>();
}

// Must run after each change of fields_.children: a child without this parent cannot pass its
// reports up. It needs a shared_ptr to the node, so the factories call it after make_shared and
// not from the constructor.
void LVMConcreteNavigationItemViewModel::adoptChildren() {
  auto self = selfAsParent();
  for (const auto& child : fields_.children) child->setParent(self);
}

void LVMConcreteNavigationItemViewModel::fetchIcon() {
  if (fields_.iconBundleIdentifier) {
    if (*fields_.iconBundleIdentifier != LVMNavigationItemNoIconIdentifier) {
      lvm_lessonaryGeneral().error("iconBundleIdentifier is not implemented");
    }
    return;
  }
  // The order matters, because the favorites and reading list nodes are folders too. A favorites
  // folder with three bookmarks gets "MXKFavorite"; were hasChildren() tested first, it would get
  // "MXKFolder".
  const char* name = fields_.favorite      ? "MXKFavorite"
                     : fields_.readingList ? "MXKReadingList"
                     : hasChildren()       ? "MXKFolder"
                                           : "MXKBookmark";
  setIcon(MXKImages::mentorixKitTemplateImageNamed(name));
}

// Setting the image the node already has is not reported; the comparison is by pointer. While a
// factory is still building the node there is no parent, so an icon set then is stored without a
// report.
void LVMConcreteNavigationItemViewModel::setIcon(std::shared_ptr<MXKImage> icon) {
  if (icon == fields_.icon) return;
  fields_.icon = std::move(icon);
  // The empty path stands for this node itself; the parents add the indexes on the way up.
  if (auto owner = parent()) owner->childOfItemAtPathDidChange(*this, PFIndexPath(), LVMNavigationItemViewModelChangeIcon);
}

// Unlike the provider's setChildren(), this one does not compare lists, so each call on a node
// with a parent is reported, even with the same children. The new children are adopted before the
// report, so whoever reacts to it finds them connected.
void LVMConcreteNavigationItemViewModel::setChildren(std::vector<LVMNavigationItemRef> children) {
  fields_.children = std::move(children);
  adoptChildren();
  if (auto owner = parent()) owner->childOfItemAtPathDidChange(*this, PFIndexPath(), LVMNavigationItemViewModelChangeChildren);
}

void LVMConcreteNavigationItemViewModel::childOfItemAtPathDidChange(const LVMConcreteNavigationItemViewModel& child,
                                                                    const PFIndexPath& path,
                                                                    LVMNavigationItemViewModelChange change) {
  // A subtree not yet attached to anything has nobody to tell, so the report ends here.
  auto owner = parent();
  if (!owner) return;
  for (std::size_t index = 0; index < fields_.children.size(); ++index) {
    if (fields_.children[index].get() != &child) continue;
    // The index of the child goes in front of what came from below. If the child at index 0
    // reports a change at {1}, the parent of this node receives {0, 1}. A child that has been
    // replaced is not found in the loop, and its report is dropped.
    std::vector<std::size_t> indexes{index};
    indexes.insert(indexes.end(), path.indexes().begin(), path.indexes().end());
    owner->childOfItemAtPathDidChange(*this, PFIndexPath(std::move(indexes)), change);
    return;
  }
}

// Asks the provider for the chapters and puts them in place as children when they come. The caller
// must pass a book that has both a web URL and a file path; a path or URL that is absent would be
// dereferenced below.
void LVMConcreteNavigationItemViewModel::fetchChaptersForItemWithProvider(LVMBookProviding& provider) {
  PF_ASSERT(isBook(), "Invalid parameter not satisfying: %@", "self.isBook");
  PF_ASSERT(url().has_value(), "Invalid parameter not satisfying: %@", "self.url");
  PF_ASSERT(filePath().has_value(), "Invalid parameter not satisfying: %@", "self.filePath");
  if (isFetching_) return;
  // Raised before the request goes out, so that an answer given during the call itself can lower
  // it again. Until the answer comes, further selections of the book return above and send no
  // second request.
  isFetching_ = true;
  auto weak = weakAs<LVMConcreteNavigationItemViewModel>();
  provider.chaptersForBookAtPathWebURL(*filePath(), *url(), [weak](std::optional<std::vector<LSKChapterRef>> chapters) {
    auto self = weak.lock();
    if (!self) return;
    self->isFetching_ = false;
    // No value means that the fetch failed: the children stay as they were, and because the flag
    // is already down, a later call can try again. An empty list is an answer and is set like any
    // other.
    if (!chapters) return;
    std::vector<LVMNavigationItemRef> children;
    for (const auto& chapter : *chapters) children.push_back(makeWithChapter(*chapter));
    self->setChildren(std::move(children));
  });
}

// Copies the node with all its descendants. The copy has no parent until someone adopts it, and it
// takes over the icon it finds without looking for one.
LVMNavigationItemRef LVMConcreteNavigationItemViewModel::copy() const {
  Fields copied = fields_;
  // The copied fields still point to the children of the original. Adopting those would turn their
  // parent into the copy and cut their reports off from the original tree, so each child is copied
  // as well.
  copied.children.clear();
  if (hasChildren()) {
    for (const auto& child : fields_.children) copied.children.push_back(child->copy());
  }
  auto node = std::make_shared<LVMConcreteNavigationItemViewModel>(std::move(copied));
  node->adoptChildren();
  return node;
}

// --- Gradekit

namespace {
// A template, because a vector of pointers to one record type does not convert to a vector of
// pointers to another. Null records are left out, so indexes can differ from those in the record's
// list: {a, null, b} gives two nodes, with b at index 1. Together with
// makeWithGradekitShareableItem() it recurses through all sub-items.
template <class Record>
std::vector<LVMNavigationItemRef> contextNodesOf(const std::vector<std::shared_ptr<Record>>& items) {
  std::vector<LVMNavigationItemRef> nodes;
  for (const auto& item : items) {
    if (item) nodes.push_back(LVMConcreteGradekitNavigationItemViewModel::makeWithGradekitShareableItem(item));
  }
  return nodes;
}
}  // namespace

std::shared_ptr<LVMConcreteGradekitNavigationItemViewModel>
LVMConcreteGradekitNavigationItemViewModel::makeWithGradekitApplication(
    const std::shared_ptr<LVMGradekitEnabledApplication>& application, ClassMembers classMembers,
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  // The record is dereferenced right below. updateGradekitApplications() skips entries that would
  // fail here.
  PF_PARAMETER_ASSERT(application != nullptr && application->application() != nullptr);
  const auto& record = application->application();
  Fields fields;
  fields.title = record->name();
  fields.iconBundleIdentifier = record->bundleIdentifier();
  fields.sourceBundleIdentifier = record->bundleIdentifier();
  fields.platform = record->platform();
  if (auto bitmap = record->icon()) fields.icon = MXKImages::imageWithCGImage(bitmap);
  fields.children = contextNodesOf(application->gradekitShareableItems());
  const bool hasIcon = fields.icon != nullptr;
  auto node = std::make_shared<LVMConcreteGradekitNavigationItemViewModel>(std::move(fields), std::nullopt);
  // These three come before observeRecord() and fetchIcon(): the first chooses what to observe by
  // application_, the second may need the class members and the proxy at once.
  node->application_ = application;
  node->classMembers_ = std::move(classMembers);
  node->daemonProxy_ = std::move(daemonProxy);
  node->adoptChildren();
  node->observeRecord();
  if (!hasIcon) node->fetchIcon();
  return node;
}

// `item` must not be null; contextNodesOf() filters such entries out. The node gets no icon
// identifier and no fetchIcon() call, so without an image in the item it simply has no icon.
std::shared_ptr<LVMConcreteGradekitNavigationItemViewModel>
LVMConcreteGradekitNavigationItemViewModel::makeWithGradekitShareableItem(const std::shared_ptr<LVMGradekitShareableItem>& item) {
  Fields fields;
  fields.title = item->name();
  fields.url = item->webURL();
  fields.sourceBundleIdentifier = item->applicationBundleIdentifier();
  // The contexts are this computer's, published by its own apps.
  fields.platform = static_cast<std::uint64_t>(MXKCurrentPlatform());
  fields.icon = item->image();
  fields.children = contextNodesOf(item->subItems());
  auto node = std::make_shared<LVMConcreteGradekitNavigationItemViewModel>(std::move(fields), item->path());
  node->item_ = item;
  node->adoptChildren();
  node->observeRecord();
  return node;
}

void LVMConcreteGradekitNavigationItemViewModel::observeRecord() {
  // The record's list replaced in place rebuilds the children where the
  // node stands (the initial list was built with the node).
  auto weak = weakAs<LVMConcreteGradekitNavigationItemViewModel>();
  // An app node watches its application and a context node its own item, so a change deep in the
  // tree rebuilds only the children of the node concerned. The rebuilt nodes start observing their
  // own items when they are made.
  if (application_) {
    recordObservation_ = application_->observable().addObserver(
        "gradekitShareableItems", PFKeyValueObservingOptionNew, [weak](const auto&) {
          if (auto self = weak.lock()) self->setChildren(contextNodesOf(self->application_->gradekitShareableItems()));
        });
  } else if (item_) {
    recordObservation_ = item_->addObserver("subItems", PFKeyValueObservingOptionNew, [weak](const auto&) {
      if (auto self = weak.lock()) self->setChildren(contextNodesOf(self->item_->subItems()));
    });
  }
}

// Looks in the cache of installed applications first, for an icon that can be shown at once. A hit
// does not end the search: the remote fetch follows either way, and an icon it brings replaces the
// cached one.
void LVMConcreteGradekitNavigationItemViewModel::fetchIcon() {
  // A context node's image is its context type's, set when it is made.
  if (!fields_.iconBundleIdentifier) return;
  auto descriptor = MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(*fields_.iconBundleIdentifier,
                                                                                     fields_.platform);
  if (auto cached = MXKInstalledApplicationCache::sharedCache()->applicationWithDescriptor(descriptor)) {
    if (auto bitmap = cached->icon()) setIcon(MXKImages::imageWithCGImage(bitmap));
  }
  fetchApplicationIconFromRemoteUser();
}

// Takes up a fetch that was put off for lack of a proxy. A null proxy leaves the node waiting, and
// a node that was not waiting only stores the new one without fetching again.
void LVMConcreteGradekitNavigationItemViewModel::setDaemonProxy(std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy) {
  daemonProxy_ = std::move(daemonProxy);
  if (daemonProxy_ && waitsForDaemonProxy_) {
    waitsForDaemonProxy_ = false;
    fetchApplicationIconFromRemoteUser();
  }
}

// Returns the first member, in list order, whose device has the app, or null when there is none or
// the node has no icon identifier.
std::shared_ptr<MXKClassMember> LVMConcreteGradekitNavigationItemViewModel::classMemberPossessingApplication() const {
  if (!fields_.iconBundleIdentifier) return nullptr;
  for (const auto& member : classMembers_) {
    // The platform has to match as well as the identifier, because the descriptor sent to the
    // device names both.
    if (!member || member->platform() != fields_.platform) continue;
    if (member->installedApplicationVersionByBundleIdentifier().contains(*fields_.iconBundleIdentifier)) return member;
  }
  return nullptr;
}

void LVMConcreteGradekitNavigationItemViewModel::fetchApplicationIconFromRemoteUser() {
  // Waiting for a proxy is a flag, not a retry on every turn of the loop:
  // a node made without one must not keep the main loop busy.
  if (!daemonProxy_) {
    waitsForDaemonProxy_ = true;
    return;
  }
  // The identifier is dereferenced unchecked. fetchIcon() has returned before this point when
  // there is none, and a deferred fetch from setDaemonProxy() can only follow such a checked call.
  auto descriptor = MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(*fields_.iconBundleIdentifier,
                                                                                     fields_.platform);
  auto member = classMemberPossessingApplication();
  if (!member) {
    lvm_lessonaryGeneral().info(
        "Unable to fetch the icon for %{public}@ because it is neither installed on this device or any student devices",
        descriptor->stringValue());
    // The default application icon is no image: what the node has stays.
    return;
  }
  auto operation = std::make_shared<MXKFetchApplicationsOperation>(
      std::vector<MXKApplicationDescriptorRef>{descriptor}, daemonProxy_, MXKApplicationSource::initWithClassMember(*member));
  // The handler is attached before the operation is queued, so it is in place however quickly the
  // background queue finishes the work.
  lvm_whenOperationFinished(*operation, *this, &LVMConcreteGradekitNavigationItemViewModel::fetchOperationDidFinish);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void LVMConcreteGradekitNavigationItemViewModel::fetchOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  const auto applications = MXKFetchApplicationsOperation::applicationsOfResultObject(operation->resultObject());
  // An error, an empty answer and a null first record end the same way: they are logged and the
  // node keeps the icon it has. Only the first record matters, since a single descriptor was asked
  // for.
  if (operation->error() || applications.empty() || !applications.front()) {
    lvm_lessonaryGeneral().error(
        "Error fetching application with bundle identifier %{public}@ from device with error: %{public}@",
        fields_.iconBundleIdentifier.value_or(""), PFVerboseDescription(operation->error(), "no record"));
    return;
  }
  // A record without a bitmap changes nothing, so an icon found earlier in the cache is not wiped
  // out.
  if (auto bitmap = applications.front()->icon()) setIcon(MXKImages::imageWithCGImage(bitmap));
}

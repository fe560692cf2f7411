#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMConcreteNavigationItemViewModelProvider.h"

#include <algorithm>

#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMBroviaBookmarkProvider.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFStringServices.h"

const char* const LVMNavigationItemViewModelDidChangeNotification = "LVMNavigationItemViewModelDidChangeNotification";
const char* const LVMNavigationItemViewModelChangeKey = "LVMNavigationItemViewModelChangeKey";
const char* const LVMNavigationItemViewModelPathKey = "LVMNavigationItemViewModelPathKey";

LVM_LOCALIZED_TABLE("Localizable", {{"Brovia", "Brovia"}});

std::shared_ptr<LVMConcreteNavigationItemViewModelProvider> LVMConcreteNavigationItemViewModelProvider::make(
    std::shared_ptr<LVMBookmarkProviding> bookmarkProvider,
    std::shared_ptr<LVMGradekitApplicationProviding> gradekitApplicationProvider) {
  auto provider = std::make_shared<LVMConcreteNavigationItemViewModelProvider>(std::move(bookmarkProvider),
                                                                               std::move(gradekitApplicationProvider));
  provider->start();
  return provider;
}

void LVMConcreteNavigationItemViewModelProvider::start() {
  auto weak = weakAs<LVMConcreteNavigationItemViewModelProvider>();
  if (bookmarkProvider_) {
    bookmarkObservation_ = bookmarkProvider_->observable().addObserver(
        "bookmarks", PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew, [weak](const auto&) {
          if (auto self = weak.lock()) self->updateBookmarks();
        });
  } else {
    updateBookmarks();
  }
  if (!gradekitApplicationProvider_) return;
  gradekitObservation_ = gradekitApplicationProvider_->observable().addObserver(
      "gradekitApplications", PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew, [weak](const auto&) {
        if (auto self = weak.lock()) self->updateGradekitApplications();
      });
}

void LVMConcreteNavigationItemViewModelProvider::setChildren(std::vector<LVMNavigationItemRef> children) {
  if (children == children_) return;
  willChangeValueForKey("children");
  willChangeValueForKey("hasChildren");
  children_ = std::move(children);
  std::shared_ptr<LVMNavigationItemParent> self = sharedAs<LVMConcreteNavigationItemViewModelProvider>();
  for (const auto& child : children_) child->setParent(self);
  didChangeValueForKey("hasChildren");
  didChangeValueForKey("children");
}

void LVMConcreteNavigationItemViewModelProvider::insertNavigationItemViewModelInSortedMutableRootItems(
    const LVMNavigationItemRef& item, std::vector<LVMNavigationItemRef>& rootItems) {
  for (auto& existing : rootItems) {
    if (existing->sourceBundleIdentifier() == item->sourceBundleIdentifier()) {
      existing = item;
      return;
    }
  }
  auto position = std::lower_bound(rootItems.begin(), rootItems.end(), item, [](const auto& a, const auto& b) {
    return PFLocalizedStandardCompare(a->title(), b->title()) == PFComparisonResult::Ascending;
  });
  rootItems.insert(position, item);
}

void LVMConcreteNavigationItemViewModelProvider::updateBookmarks() {
  auto working = children_;
  if (!bookmarkRoot_) {
    LVMConcreteNavigationItemViewModel::Fields fields;
    fields.title = LVMLocalizedString("Brovia", "");
    fields.iconBundleIdentifier = MXKBroviaCurrentPlatformBundleIdentifier();
    fields.sourceBundleIdentifier = MXKBroviaCurrentPlatformBundleIdentifier();
    fields.platform = static_cast<std::uint64_t>(MXKCurrentPlatform());
    bookmarkRoot_ = LVMConcreteNavigationItemViewModel::make(std::move(fields));
    insertNavigationItemViewModelInSortedMutableRootItems(bookmarkRoot_, working);
  }
  if (bookmarkProvider_) {
    std::vector<LVMNavigationItemRef> nodes;
    for (const auto& bookmark : bookmarkProvider_->bookmarks()) {
      if (bookmark) nodes.push_back(LVMConcreteNavigationItemViewModel::makeWithBookmark(*bookmark));
    }
    // A root already in the tree reports its new children (path: the root).
    bookmarkRoot_->setChildren(std::move(nodes));
  }
  setChildren(std::move(working));
}

void LVMConcreteNavigationItemViewModelProvider::updateGradekitApplications() {
  auto working = children_;
  const auto& excluded = LVMConcreteGradekitEnabledApplication::excludedBundleIdentifiers();
  for (const auto& application : gradekitApplicationProvider_->gradekitApplications()) {
    if (!application || !application->application()) continue;
    if (excluded.contains(application->application()->bundleIdentifier())) continue;
    insertNavigationItemViewModelInSortedMutableRootItems(
        LVMConcreteGradekitNavigationItemViewModel::makeWithGradekitApplication(application), working);
  }
  setChildren(std::move(working));
}

void LVMConcreteNavigationItemViewModelProvider::childOfItemAtPathDidChange(const LVMConcreteNavigationItemViewModel& child,
                                                                            const PFIndexPath& path,
                                                                            LVMNavigationItemViewModelChange change) {
  for (std::size_t index = 0; index < children_.size(); ++index) {
    if (children_[index].get() != &child) continue;
    PFValue::Array indexes{static_cast<std::int64_t>(index)};
    for (auto i : path.indexes()) indexes.emplace_back(static_cast<std::int64_t>(i));
    PFNotificationCenter::defaultCenter().postNotificationName(
        LVMNavigationItemViewModelDidChangeNotification, sharedAs<LVMConcreteNavigationItemViewModelProvider>(),
        PFValue::Dictionary{{LVMNavigationItemViewModelChangeKey, static_cast<std::int64_t>(change)},
                            {LVMNavigationItemViewModelPathKey, PFValue(std::move(indexes))}});
    return;
  }
}

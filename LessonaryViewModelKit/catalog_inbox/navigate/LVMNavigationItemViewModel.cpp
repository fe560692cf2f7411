#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMNavigationItemViewModel.h"

#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitEnabledApplication.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/values/MXKApplicationDescriptor.h"
#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "platform/lessonarykit/values/LSKBookmark.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Bookmarks you add in Brovia will appear here.", "Bookmarks you add in Brovia will appear here."},
                                    {"Books and PDFs you add in Vorel Books will appear here.",
                                     "Books and PDFs you add in Vorel Books will appear here."},
                                    {"No Items", "No Items"},
                                    {"Go to “%@” on this Deskon", "Go to “%@” on this Deskon"},
                                    {"Go to “%@” on this Slatex", "Go to “%@” on this Slatex"}});

LVMNavigationItemRef LVMConcreteNavigationItemViewModel::make(Fields fields) {
  const bool hasIcon = fields.icon != nullptr;
  auto node = std::make_shared<LVMConcreteNavigationItemViewModel>(std::move(fields));
  node->adoptChildren();
  if (!hasIcon) node->fetchIcon();
  return node;
}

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

LVMConcreteNavigationItemViewModel::LVMConcreteNavigationItemViewModel(Fields fields)
    : fields_(std::move(fields)), emptyStateText_(emptyStateTextForSourceBundleIdentifier(fields_.sourceBundleIdentifier)) {}

std::string LVMConcreteNavigationItemViewModel::emptyStateTextForSourceBundleIdentifier(const std::string& source) {
  if (MXKIsBroviaBundleIdentifier(source)) return LVMLocalizedString("Bookmarks you add in Brovia will appear here.", "");
  if (MXKIsBooksBundleIdentifier(source)) {
    return LVMLocalizedString("Books and PDFs you add in Vorel Books will appear here.", "");
  }
  return LVMLocalizedString("No Items", "");
}

std::string LVMConcreteNavigationItemViewModel::formatString() const {
  auto platform = MXK::P()->platform();
  return platform && platform->isVarnix() ? LVMLocalizedString("Go to “%@” on this Deskon", "")
                                          : LVMLocalizedString("Go to “%@” on this Slatex", "");
}

std::shared_ptr<LVMNavigationItemParent> LVMConcreteNavigationItemViewModel::selfAsParent() {
  return sharedAs<LVMConcreteNavigationItemViewModel>();
}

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
  const char* name = fields_.favorite      ? "MXKFavorite"
                     : fields_.readingList ? "MXKReadingList"
                     : hasChildren()       ? "MXKFolder"
                                           : "MXKBookmark";
  setIcon(MXKImages::mentorixKitTemplateImageNamed(name));
}

void LVMConcreteNavigationItemViewModel::setIcon(std::shared_ptr<MXKImage> icon) {
  if (icon == fields_.icon) return;
  fields_.icon = std::move(icon);
  if (auto owner = parent()) owner->childOfItemAtPathDidChange(*this, PFIndexPath(), LVMNavigationItemViewModelChangeIcon);
}

void LVMConcreteNavigationItemViewModel::setChildren(std::vector<LVMNavigationItemRef> children) {
  fields_.children = std::move(children);
  adoptChildren();
  if (auto owner = parent()) owner->childOfItemAtPathDidChange(*this, PFIndexPath(), LVMNavigationItemViewModelChangeChildren);
}

void LVMConcreteNavigationItemViewModel::childOfItemAtPathDidChange(const LVMConcreteNavigationItemViewModel& child,
                                                                    const PFIndexPath& path,
                                                                    LVMNavigationItemViewModelChange change) {
  auto owner = parent();
  if (!owner) return;
  for (std::size_t index = 0; index < fields_.children.size(); ++index) {
    if (fields_.children[index].get() != &child) continue;
    std::vector<std::size_t> indexes{index};
    indexes.insert(indexes.end(), path.indexes().begin(), path.indexes().end());
    owner->childOfItemAtPathDidChange(*this, PFIndexPath(std::move(indexes)), change);
    return;
  }
}

// --- Gradekit

std::shared_ptr<LVMConcreteGradekitNavigationItemViewModel>
LVMConcreteGradekitNavigationItemViewModel::makeWithGradekitApplication(
    const std::shared_ptr<LVMGradekitEnabledApplication>& application) {
  const auto& record = application->application();
  Fields fields;
  fields.title = record->name();
  fields.iconBundleIdentifier = record->bundleIdentifier();
  fields.sourceBundleIdentifier = record->bundleIdentifier();
  fields.platform = record->platform();
  if (auto bitmap = record->icon()) fields.icon = MXKImages::imageWithCGImage(bitmap);
  for (const auto& item : application->gradekitShareableItems()) fields.children.push_back(makeWithGradekitShareableItem(item));
  const bool hasIcon = fields.icon != nullptr;
  auto node = std::make_shared<LVMConcreteGradekitNavigationItemViewModel>(std::move(fields), std::nullopt);
  node->application_ = application;
  node->adoptChildren();
  if (!hasIcon) node->fetchIcon();
  return node;
}

std::shared_ptr<LVMConcreteGradekitNavigationItemViewModel>
LVMConcreteGradekitNavigationItemViewModel::makeWithGradekitShareableItem(const std::shared_ptr<LVMGradekitShareableItem>& item) {
  Fields fields;
  fields.title = item->name();
  fields.url = item->webURL();
  fields.sourceBundleIdentifier = item->applicationBundleIdentifier();
  fields.icon = item->image();
  for (const auto& sub : item->subItems()) fields.children.push_back(makeWithGradekitShareableItem(sub));
  auto node = std::make_shared<LVMConcreteGradekitNavigationItemViewModel>(std::move(fields), item->path());
  node->item_ = item;
  node->adoptChildren();
  return node;
}

void LVMConcreteGradekitNavigationItemViewModel::fetchIcon() {
  if (!fields_.iconBundleIdentifier) return;
  auto descriptor = MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(*fields_.iconBundleIdentifier,
                                                                                     fields_.platform);
  if (auto cached = MXKInstalledApplicationCache::sharedCache()->applicationWithDescriptor(descriptor)) {
    if (auto bitmap = cached->icon()) setIcon(MXKImages::imageWithCGImage(bitmap));
  }
}

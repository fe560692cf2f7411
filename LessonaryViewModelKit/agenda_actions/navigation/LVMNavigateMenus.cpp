/*
 * Builds navigate menus from tree nodes and turns a chosen row into either a deeper menu or a
 * finished place. A menu subscribes to a publisher, the tree's for the top menu or the parent
 * node's for a deeper one, and each published value is turned into fresh sections. Rows carry
 * their node, so lvm_navigateMenuChoice can go on from a row alone. Menus must come from make(),
 * which sets the sources and subscribes after construction.
 */
#include "LessonaryViewModelKit/agenda_actions/navigation/LVMNavigateMenus.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "platform/foundation/PFAssert.h"

LVM_LOCALIZED_TABLE("Localizable",
                    {{"App", "App"}, {"Navigate", "Navigate"}, {"No Apps", "No Apps"}, {"No Items", "No Items"}});

namespace {

using Row = LVMSecondaryMenuItemViewModel;
using Node = LVMNavigationTreeProvider::TreeNode;

const std::string& navigateText() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("Navigate", "Title for menu to select application to navigate to."); });
  return text.value();
}

const std::string& appLabelText() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("App", "Label thet displays in front of app name."); });
  return text.value();
}

const std::string& placeholderText(bool topLevel) {
  static LVMOncePerProcess<std::string> apps(
      [] { return LVMLocalizedString("No Apps", "Placeholder menu message for app navigation menu"); });
  static LVMOncePerProcess<std::string> items(
      [] { return LVMLocalizedString("No Items", "Placeholder menu message for app navigation menu"); });
  return topLevel ? apps.value() : items.value();
}

// The node must have an app, as it is read unchecked; navigableSection makes sure of that before
// it creates the row. The application inside may be null, and the row then has an empty
// description.
Row::Options appRowOptions(const Node& node) {
  const auto& app = *node.app();
  Row::Options options;
  options.image = std::make_shared<Row::MenuImage>(Row::AppSource{app.app}, Row::Position::leading, Row::Color::defaultColor);
  options.description = app.app ? app.app->name() : std::string();
  options.style = app.hasSubItems ? Row::Style::navigable : Row::Style::standard;
  return options;
}

// The node must have an item. An item without a name gets an empty description, and one without an
// image leaves the image option unset.
Row::Options contentRowOptions(const Node& node) {
  const auto& item = *node.item();
  Row::Options options;
  if (item.image())
    options.image = std::make_shared<Row::MenuImage>(Row::ImageSource{item.image()}, Row::Position::leading,
                                                     Row::Color::defaultColor);
  options.description = item.name().value_or(std::string());
  // A leaf looks like a plain choice and any other row like a way deeper, matching what
  // lvm_navigateMenuChoice does with it.
  options.style = node.isLeaf() ? Row::Style::standard : Row::Style::navigable;
  return options;
}

// Runs while the menu's base is being constructed, so it uses the bare parent pointer and static
// functions, never the menu itself. A null parent means the top menu, which selects the "No Apps"
// placeholder; otherwise it is "No Items".
LVMSecondaryMenuViewModel::Options menuOptions(const Node* parentNode) {
  LVMSecondaryMenuViewModel::Options options;
  options.title = LVMActionNavigateAppSecondaryMenuViewModel::titleFor(parentNode);
  options.placeholder = LVMSecondaryMenuViewModel::PlaceholderText{placeholderText(parentNode == nullptr)};
  options.type = LVMByPlatform(LVMSecondaryMenuViewModel::SecondaryMenuType::fullScreen,
                               LVMSecondaryMenuViewModel::SecondaryMenuType::navigablePopover);
  options.style = LVMByPlatform(LVMSecondaryMenuViewModel::Style::insetGrouped, LVMSecondaryMenuViewModel::Style::plain);
  return options;
}

}  // namespace

// The app comes from the root of the branch, while the bundle identifier, name and address come
// from the item. For a chapter below a book, itemName is the chapter's name and bookName the
// book's. A missing address does not prevent a result.
std::optional<LVMNavigableAppMetadata> lvm_navigableAppMetadataForLeaf(const Node& node) {
  auto app = node.parentApp();
  const auto& item = node.item();
  if (!app || !item || !item->applicationBundleIdentifier() || !item->name()) return std::nullopt;
  std::optional<std::vector<std::string>> path;
  // Only items that carry a context path have one to give; for others the path stays unset.
  if (const auto* shareable = dynamic_cast<const LVMGradekitShareable*>(item.get())) path = shareable->path();
  return LVMNavigableAppMetadata{{*item->applicationBundleIdentifier()},
                                 item->webURL(),
                                 std::move(path),
                                 app->name(),
                                 *item->name(),
                                 node.bookName(),
                                 app};
}

// The base is initialised before the member, so its arguments are read from metadata before the
// move empties it. On Deskon Kestrix the title is the "App" label, followed by the app's name and
// the item's name; elsewhere the app's name is the title and the item's name the detail.
LVMActionNavigateViewModel::LVMActionNavigateViewModel(LVMNavigableAppMetadata metadata)
    : LVMNavigableDetailViewModel(
          lvm_isDeskonKestrix() ? appLabelText() : metadata.appName,
          lvm_isDeskonKestrix() ? metadata.appName : metadata.itemName,
          lvm_isDeskonKestrix() ? std::optional<std::string>(metadata.itemName) : std::nullopt, std::nullopt, metadata.app),
      navigableAppMetadata_(std::move(metadata)) {}

// The base reads *node before node_ takes the pointer; bases are initialised first, so the move is
// in time.
LVMActionMenuNavigateAppSecondaryMenuItemViewModel::LVMActionMenuNavigateAppSecondaryMenuItemViewModel(
    std::shared_ptr<Node> node)
    : LVMSecondaryMenuItemViewModel(appRowOptions(*node)), node_(std::move(node)) {}

// By the time isLeaf_ is set, the parameter has been moved from, so it must be read through node_.
// This relies on node_ being declared before isLeaf_.
LVMActionMenuNavigateShareableSecondaryMenuItemViewModel::LVMActionMenuNavigateShareableSecondaryMenuItemViewModel(
    std::shared_ptr<Node> node)
    : LVMSecondaryMenuItemViewModel(contentRowOptions(*node)), node_(std::move(node)), isLeaf_(node_->isLeaf()) {}

// MARK: - Menus

std::shared_ptr<LVMActionNavigateAppSecondaryMenuViewModel> LVMActionNavigateAppSecondaryMenuViewModel::make(
    std::shared_ptr<Node> parentNode, LVMNavigationTreeProvider::Sources sources) {
  auto menu = LVMSecondaryMenuViewModel::make<LVMActionNavigateAppSecondaryMenuViewModel>(parentNode);
  // The sources must be in place before configureSubscribers, which for a top menu builds the tree
  // from them at once. That call also needs a shared pointer to the menu, so it cannot be made
  // from the constructor.
  menu->sources_ = std::move(sources);
  menu->configureSubscribers();
  return menu;
}

LVMActionNavigateAppSecondaryMenuViewModel::LVMActionNavigateAppSecondaryMenuViewModel(
    const std::shared_ptr<Node>& parentNode)
    : LVMSecondaryMenuViewModel(menuOptions(parentNode.get())),
      parentNode_(parentNode) {}

// Static, as it is called before the menu exists. A missing app or item name falls back to
// "Navigate".
std::string LVMActionNavigateAppSecondaryMenuViewModel::titleFor(const Node* parentNode) {
  if (!parentNode) return navigateText();
  if (const auto& app = parentNode->app()) return app->app ? app->app->name() : navigateText();
  if (const auto& item = parentNode->item()) return item->name().value_or(navigateText());
  return navigateText();
}

const std::shared_ptr<LVMNavigationTreeProvider>& LVMActionNavigateAppSecondaryMenuViewModel::navTreeProvider() {
  if (!navTreeProvider_) navTreeProvider_ = LVMNavigationTreeProvider::make(sources_);
  return navTreeProvider_;
}

void LVMActionNavigateAppSecondaryMenuViewModel::configureSubscribers() {
  // The menu owns its subscriptions, so a strong pointer in the closures would form a cycle and
  // keep the menu alive for good.
  std::weak_ptr<LVMActionNavigateAppSecondaryMenuViewModel> weak =
      sharedAs<LVMActionNavigateAppSecondaryMenuViewModel>();
  if (parentNode_) {
    subscriptions_.push_back(parentNode_->childrenPublisher().sink(
        [weak](const std::vector<LVMNavigationTreeProvider::TreeNodes>& groups) {
          if (auto self = weak.lock()) self->updateSections(navigableSection(groups));
        }));
    // Fetched after subscribing, so the sink is already in place for groups set during the call
    // and for those that arrive later. A book, for example, first publishes its "Book" group and
    // then "Book" with "Content"; each time the sections are replaced.
    parentNode_->fetchChildren();
    return;
  }
  subscriptions_.push_back(navTreeProvider()->treePublisher().sink([weak](const LVMNavigationTreeProvider::TreeNodes& top) {
    if (auto self = weak.lock()) self->updateSections(navigableSection({top}));
  }));
}

// Gives one section per group, in the same order. A group without nodes still gives a section,
// with no rows. The app is tested before the item, and a node with neither adds no row.
LVMSecondaryMenuViewModel::Sections LVMActionNavigateAppSecondaryMenuViewModel::navigableSection(
    const std::vector<LVMNavigationTreeProvider::TreeNodes>& groups) {
  Sections sections;
  for (const auto& group : groups) {
    LVMSecondaryMenuSectionViewModel::Items rows;
    for (const auto& node : group.nodes) {
      if (node->app())
        rows.push_back(std::make_shared<LVMActionMenuNavigateAppSecondaryMenuItemViewModel>(node));
      else if (node->item())
        rows.push_back(std::make_shared<LVMActionMenuNavigateShareableSecondaryMenuItemViewModel>(node));
      else
        PF_ASSERT(false, "%@", "LVMActionNavigateAppSecondaryMenuViewModel - Tree does not have an app or a shareable item.  "
                               "One of these is required.");
    }
    // A titled section starts with its header row.
    sections.push_back(std::make_shared<LVMSecondaryMenuSectionViewModel>(group.title, std::move(rows)));
  }
  return sections;
}

// An app row opens a menu whatever its hasSubItems says; that flag only sets the row's style.
// Exactly one of the two fields is set in a returned choice.
std::optional<LVMNavigateMenuChoice> lvm_navigateMenuChoice(const std::shared_ptr<LVMSecondaryMenuItemViewModel>& row) {
  if (auto app = std::dynamic_pointer_cast<LVMActionMenuNavigateAppSecondaryMenuItemViewModel>(row))
    return LVMNavigateMenuChoice{LVMActionNavigateAppSecondaryMenuViewModel::make(app->node()), std::nullopt};
  auto content = std::dynamic_pointer_cast<LVMActionMenuNavigateShareableSecondaryMenuItemViewModel>(row);
  if (!content) return std::nullopt;
  // Uses the answer stored in the row, so the choice agrees with the style the row was shown with
  // even if the item has changed since.
  if (!content->isLeaf())
    return LVMNavigateMenuChoice{LVMActionNavigateAppSecondaryMenuViewModel::make(content->node()), std::nullopt};
  auto metadata = lvm_navigableAppMetadataForLeaf(*content->node());
  if (!metadata) return std::nullopt;
  return LVMNavigateMenuChoice{nullptr, std::move(metadata)};
}

/*
 * Builds the rows of a secondary menu and turns the user's actions on them into delegate calls. A
 * row starts from an options bundle or as a section header, and the menu that shows it later sets
 * its delegate and whether it can be checked. Its images and accessibility value are worked out
 * from that state on each read. A row must already be owned by a shared pointer when it reports an
 * action, because the report passes shared_from_this().
 */
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuItemViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Selected", "Selected"}});

using Item = LVMSecondaryMenuItemViewModel;

const std::shared_ptr<Item::MenuImage>& Item::MenuImage::empty() {
  // Made on the first call and shared by all callers, so changing its position, tint or source
  // through one holder changes it for the others too.
  static const auto image =
      std::make_shared<MenuImage>(IconSource{std::make_shared<SystemIcon>("")}, Position::leading, Color::defaultColor);
  return image;
}

// isCheckable_ stays false here until setCheckable is called, so isSelected on its own shows no
// check mark. Navigability is taken from the style once.
LVMSecondaryMenuItemViewModel::LVMSecondaryMenuItemViewModel(Options options)
    : id_(PFUUID::UUID()),
      searchSegment_(std::move(options.searchSegment)),
      description_(std::move(options.description)),
      secondaryDescription_(std::move(options.secondaryDescription)),
      textAlignment_(options.textAlignment),
      isNavigable_(options.style == Style::navigable),
      menuImage_(std::move(options.image)),
      isSelected_(options.isSelected),
      isEnabled_(options.isEnabled),
      useLargeIconsInVarnix_(options.useLargeIconsInVarnix),
      style_(options.style),
      textColor_(options.textColor) {
  if (options.contextMenuItems) contextMenu_ = std::make_shared<ContextMenu>(std::move(*options.contextMenuItems));
  // Other styles leave the button null, and buttonTapped then returns without a report.
  if (style_ == Style::ellipsis)
    menuButton_ =
        std::make_shared<MenuButton>(IconSource{std::make_shared<SystemIcon>("ellipsis")}, Position::trailing,
                                     Color::secondaryLabel);
}

LVMSecondaryMenuItemViewModel::LVMSecondaryMenuItemViewModel(SectionHeader, std::string sectionHeader)
    : id_(PFUUID::UUID()), description_(std::move(sectionHeader)), isHeader_(true) {}

LVMSecondaryMenuItemViewModel::~LVMSecondaryMenuItemViewModel() = default;

std::shared_ptr<Item::MenuImage> LVMSecondaryMenuItemViewModel::checkmarkImage() const {
  if (!isSelected_) return MenuImage::empty();
  return std::make_shared<MenuImage>(IconSource{std::make_shared<SystemIcon>("checkmark")}, Position::leading,
                                     Color::defaultColor);
}

std::vector<std::shared_ptr<Item::MenuImage>> LVMSecondaryMenuItemViewModel::images() const {
  std::vector<std::shared_ptr<MenuImage>> images;
  // The local is a copy of the shared pointer, so moving it into the list leaves the row's own
  // image in place.
  if (auto image = menuImage()) images.push_back(std::move(image));
  // The unchecked row adds a blank image, so a desktop checkable row with its own image gives two
  // entries whether or not it is selected.
  if (lvm_isDeskonKestrix() && isCheckable()) images.push_back(checkmarkImage());
  return images;
}

std::optional<std::string> LVMSecondaryMenuItemViewModel::accessibilityValue() const {
  if (isCheckable() && isSelected_) return LVMLocalizedString("Selected", "Indicates menu item is selected (singular)");
  return std::nullopt;
}

void LVMSecondaryMenuItemViewModel::select() {
  if (auto delegate = this->delegate()) delegate->secondaryMenuItemSelected(shared_from_this());
}

void LVMSecondaryMenuItemViewModel::reload() {
  if (auto delegate = this->delegate()) delegate->secondaryMenuItemReloaded(shared_from_this());
}

void LVMSecondaryMenuItemViewModel::buttonTapped() {
  auto button = menuButton();
  if (!button) return;
  if (auto delegate = this->delegate()) delegate->secondaryMenuItemSelectedMenuButton(shared_from_this(), button);
}

void LVMSecondaryMenuItemViewModel::contextMenuItemSelected(const std::shared_ptr<ContextMenuItem>& menuItem) {
  if (auto delegate = this->delegate()) delegate->secondaryMenuItemSelectedContextMenuItem(shared_from_this(), menuItem);
}

std::size_t LVMSecondaryMenuItemViewModel::hash() const { return id_.hash(); }

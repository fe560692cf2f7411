/*
 * Makes the items of the older toolbars, decides when two of them are equal and lets them be read
 * by key. The factories all end in one constructor. The identifier a factory uses decides how its
 * items compare later: a fixed one makes repeated calls yield equal items, a fresh one makes them
 * differ. select() passes a choice on to the stored handler.
 */
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"

#include <typeinfo>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMContextMenuViewModel.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/PFValue.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Done", "Done"}});

using ButtonItem = LVMNavigationToolbarButtonItemViewModel;

// accessibilityString_ copies the member title_, not the parameter, which has been moved from by
// then, so title_ must stay declared before it. The copy is made once: an item created as "Save"
// and renamed to "Send" by setTitle keeps "Save" as its accessibility string.
LVMNavigationToolbarButtonItemViewModel::LVMNavigationToolbarButtonItemViewModel(
    std::string identifier, std::string title, std::shared_ptr<MXKImage> icon, std::int64_t itemType,
    std::int64_t itemAppearance, std::int64_t presentationStyle, Handler selectionHandler)
    : identifier_(std::move(identifier)),
      itemType_(itemType),
      itemAppearance_(itemAppearance),
      presentationStyle_(presentationStyle),
      title_(std::move(title)),
      icon_(std::move(icon)),
      accessibilityString_(title_),
      selectionHandler_(std::move(selectionHandler)) {}

// The identifier is fixed, so two newly made spacers are equal, and swapping one for the other in
// a list is no change to updateLeftItems.
std::shared_ptr<ButtonItem> ButtonItem::flexibleSpaceItem() {
  return std::make_shared<ButtonItem>("com.vorel.lessonary.toolbar.flexibleSpace", "", nullptr, flexibleSpaceItemType,
                                      0, 0, nullptr);
}

std::shared_ptr<ButtonItem> ButtonItem::toggleSidebarItem() {
  return std::make_shared<ButtonItem>("com.vorel.lessonary.toolbar.toggleSidebar", "", nullptr, toggleSidebarItemType,
                                      0, 0, nullptr);
}

// The fresh UUID makes two done items unequal even with the same handler. An owner that rebuilds
// its list for updateRightItems therefore causes a change each time, unless it keeps the item it
// made.
std::shared_ptr<ButtonItem> ButtonItem::doneButtonItemWithSelectionHandler(Handler handler) {
  return std::make_shared<ButtonItem>(PFUUID::UUID().UUIDString(),
                                      LVMLocalizedString("Done", "Navigation toolbar done button title"), nullptr,
                                      doneItemType, 1, 0, std::move(handler));
}

std::shared_ptr<ButtonItem> ButtonItem::backButtonItemWithIdentifierTitle(std::string identifier, std::string title) {
  return std::make_shared<ButtonItem>(std::move(identifier), std::move(title), nullptr, backItemType, 2, 0, [] {});
}

std::shared_ptr<ButtonItem> ButtonItem::itemWithIdentifier(std::string identifier, std::string title,
                                                           std::shared_ptr<MXKImage> icon, std::int64_t itemAppearance,
                                                           std::int64_t presentationStyle, Handler selectionHandler) {
  return std::make_shared<ButtonItem>(std::move(identifier), std::move(title), std::move(icon), ordinaryItemType,
                                      itemAppearance, presentationStyle, std::move(selectionHandler));
}

void LVMNavigationToolbarButtonItemViewModel::select() {
  // Calling an empty std::function throws std::bad_function_call, and the spacer and sidebar items
  // are made without a handler.
  if (selectionHandler_) selectionHandler_();
}

bool LVMNavigationToolbarButtonItemViewModel::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // Requiring the exact class keeps the comparison symmetric for subclasses and makes the cast
  // below valid.
  if (typeid(other) != typeid(*this)) return false;
  const auto& item = static_cast<const ButtonItem&>(other);
  // Icons match by pointer, so two image objects with the same picture differ. The handler, menu
  // and enabled and hidden flags are left out. hash() uses the identifier alone, which agrees with
  // this test and stays the same after setTitle.
  return identifier_ == item.identifier_ && itemType_ == item.itemType_ && title_ == item.title_ &&
         icon_ == item.icon_ && itemAppearance_ == item.itemAppearance_ && presentationStyle_ == item.presentationStyle_;
}

const LVMObservableKeyTable& LVMNavigationToolbarButtonItemViewModel::observableKeys() {
  // Built on the first call and shared by all items. A new field needs an entry here before keys_
  // can find it.
  static const LVMObservableKeyTable table = LVMObservableKeyList<ButtonItem>()
                                                 .key("enabled", &ButtonItem::isEnabled)
                                                 .key("hidden", &ButtonItem::isHidden)
                                                 .key("identifier", &ButtonItem::identifier)
                                                 .key("itemType", &ButtonItem::itemType)
                                                 .key("itemAppearance", &ButtonItem::itemAppearance)
                                                 .key("presentationStyle", &ButtonItem::presentationStyle)
                                                 .key("title", &ButtonItem::title)
                                                 .key("icon", &ButtonItem::icon)
                                                 .key("sideDetailText", &ButtonItem::sideDetailText)
                                                 .key("menu", &ButtonItem::menu)
                                                 .key("accessibilityString", &ButtonItem::accessibilityString)
                                                 .done("LVMNavigationToolbarButtonItemViewModel");
  return table;
}

PFValue LVMNavigationToolbarButtonItemViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMNavigationToolbarButtonItemViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

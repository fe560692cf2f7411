/*
 * Makes push-button toolbar items, finds where an item's view lies and gives an item its image;
 * each call works on its arguments alone.
 */
#include "desktop_glue/LDGToolbarItemProvider.h"

#include "desktop_glue/LDGButtonBackedToolbarItem.h"

std::shared_ptr<DFToolbarItem> LDGToolbarItemProvider::buttonBackedToolbarItemWithIdentifier(
    const std::string& identifier) {
  return std::make_shared<LDGButtonBackedToolbarItem>(identifier);
}

PFRect LDGToolbarItemProvider::sourceRectInWindowForToolbarItem(const std::shared_ptr<DFToolbarItem>& item) {
  if (!item || !item->view()) return {};
  return item->view()->frameInRootView();
}

void LDGToolbarItemProvider::setSystemSymbolImageNamedWithAccessibilityDescriptionOnToolbarItem(
    const std::string& symbolName, const std::optional<std::string>& accessibilityDescription,
    const std::shared_ptr<DFToolbarItem>& item) {
  auto image = DFImage::systemSymbolImageNamed(symbolName, accessibilityDescription);
  if (!image) {
    image = DFImage::imageNamed(symbolName);
    if (image) image->setAccessibilityDescription(accessibilityDescription);
  }
  // With neither image found, null is still set, so the item loses an earlier image instead of
  // keeping it.
  item->setImage(image);
}

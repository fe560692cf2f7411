#pragma once
// Toolbar items for the desktop app's windows: push-button items, where an
// item sits in its window, and symbol images (the app's image of the same
// name where the toolkit has no such symbol). No state.

#include "platform/deskframe/LDXToolbarItemProviding.h"
#include "platform/foundation/PFObject.h"

class LDGToolbarItemProvider : public PFObject, public LDXToolbarItemProviding {
 public:
  std::shared_ptr<DFToolbarItem> buttonBackedToolbarItemWithIdentifier(const std::string& identifier) override;
  // The item's view in its window's content coordinates; the zero rectangle
  // for an item without a view.
  PFRect sourceRectInWindowForToolbarItem(const std::shared_ptr<DFToolbarItem>& item) override;
  void setSystemSymbolImageNamedWithAccessibilityDescriptionOnToolbarItem(
      const std::string& symbolName, const std::optional<std::string>& accessibilityDescription,
      const std::shared_ptr<DFToolbarItem>& item) override;
};

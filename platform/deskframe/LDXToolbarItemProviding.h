#pragma once
// The glue library's toolbar protocol: push-button items, where an item
// sits in its window (to anchor popovers), and symbol images on items.

#include <memory>
#include <optional>
#include <string>

#include "platform/deskframe/DFToolbarItem.h"

class LDXToolbarItemProviding {
 public:
  virtual ~LDXToolbarItemProviding() = default;
  virtual std::shared_ptr<DFToolbarItem> buttonBackedToolbarItemWithIdentifier(const std::string& identifier) = 0;
  virtual PFRect sourceRectInWindowForToolbarItem(const std::shared_ptr<DFToolbarItem>& item) = 0;
  virtual void setSystemSymbolImageNamedWithAccessibilityDescriptionOnToolbarItem(
      const std::string& symbolName, const std::optional<std::string>& accessibilityDescription,
      const std::shared_ptr<DFToolbarItem>& item) = 0;
};

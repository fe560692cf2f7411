#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"

#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuItemViewModel.h"
#include "platform/foundation/PFLocale.h"
#include "platform/foundation/PFStringServices.h"

namespace {
// The Unicode lower-case mapping of the root locale: no language's special
// rules (the Turkish dotless i among them) apply.
std::string lowercasedWithoutLocale(const std::string& s) { return PFLowercaseString(s, PFLocale("")); }
}  // namespace

LVMSecondaryMenuSectionViewModel::LVMSecondaryMenuSectionViewModel(std::optional<std::string> title, Items items)
    : id_(PFUUID::UUID()), title_(std::move(title)) {
  allItems_.reserve(items.size() + 1);
  // The header row is always a plain row, whatever class the other rows have.
  if (title_)
    allItems_.push_back(
        std::make_shared<LVMSecondaryMenuItemViewModel>(LVMSecondaryMenuItemViewModel::SectionHeader{}, *title_));
  for (auto& item : items) allItems_.push_back(std::move(item));
}

LVMSecondaryMenuSectionViewModel::~LVMSecondaryMenuSectionViewModel() = default;

void LVMSecondaryMenuSectionViewModel::filterItems(const std::optional<std::string>& text,
                                                   const std::optional<std::string>& segment) {
  const std::string needle = text ? lowercasedWithoutLocale(*text) : std::string();
  Items kept;
  for (const auto& item : allItems_) {
    if (segment && item->searchSegment() != segment) continue;
    if (!needle.empty() && !PFStringContainsCharacters(lowercasedWithoutLocale(item->description()), needle)) continue;
    kept.push_back(item);
  }
  setFilteredItems(std::move(kept));
}

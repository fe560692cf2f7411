/*
 * Sorts and filters the rows once, at construction, and then answers the picker's index questions
 * from two fixed lists. The layout follows from isShowingRecents(): when it holds, section 0 is
 * the recent list and section 1 the full one, otherwise section 0 is the full list. Titles,
 * counts, row lookup and the reverse search each apply that rule, so a change to it has to reach
 * them all.
 */
#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMConcreteOpenAppDataSource.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/core/collections/MXKIndexPathAdditions.h"
#include "platform/foundation/PFStringServices.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Apps", "Apps"}, {"Recent Apps", "Recent Apps"}, {"All Apps", "All Apps"}});

// Recent rows keep the caller's order and are not filtered, since a predicate hides their section
// altogether.
LVMConcreteOpenAppDataSource::LVMConcreteOpenAppDataSource(std::vector<LVMApplicationViewModelRef> applications,
                                                           std::vector<LVMApplicationViewModelRef> recentApplications,
                                                           Predicate filterPredicate)
    : applications_(sortedApplicationsWithApplications(std::move(applications))),
      recentApplications_(std::move(recentApplications)),
      filterPredicate_(std::move(filterPredicate)) {
  if (filterPredicate_) {
    // Uses the member because the parameter has been moved from by now. Removal keeps the sorted
    // order.
    std::erase_if(applications_, [&](const LVMApplicationViewModelRef& row) { return !filterPredicate_(*row); });
  }
}

std::vector<LVMApplicationViewModelRef> LVMConcreteOpenAppDataSource::sortedApplicationsWithApplications(
    std::vector<LVMApplicationViewModelRef> rows) {
  // Stable, so rows equal in both name and identifier stay in the order they came in.
  std::stable_sort(rows.begin(), rows.end(), [](const LVMApplicationViewModelRef& a, const LVMApplicationViewModelRef& b) {
    const auto byName = PFLocalizedStandardCompare(a->name(), b->name());
    if (byName != PFComparisonResult::Same) return byName == PFComparisonResult::Ascending;
    // Returns false for equal rows, as the sort needs a strict order. Two apps named "Notes" are
    // placed by their identifiers.
    return PFLocalizedStandardCompare(a->bundleIdentifier(), b->bundleIdentifier()) == PFComparisonResult::Ascending;
  });
  return rows;
}

std::string LVMConcreteOpenAppDataSource::sectionTitleForIndexPath(const PFIndexPath& indexPath) const {
  if (isFiltered()) return LVMLocalizedString("Apps", "Open app sheet search apps section title");
  // The length is tested before the section is read, so an empty path gets the "All Apps" title.
  if (isShowingRecents() && indexPath.length() > 0 && mxk_section(indexPath) == 0) {
    return LVMLocalizedString("Recent Apps", "Open app sheet recent apps section title");
  }
  return LVMLocalizedString("All Apps", "Open app sheet all apps section title");
}

std::size_t LVMConcreteOpenAppDataSource::numberOfItemsForSection(std::size_t section) const {
  if (section == 0 && isShowingRecents()) return recentApplications_.size();
  return applications_.size();
}

LVMApplicationViewModelRef LVMConcreteOpenAppDataSource::applicationAtIndexForSection(std::size_t index,
                                                                                      std::size_t section) const {
  // Must choose the list as numberOfItemsForSection does, or counts and rows would disagree. With
  // 3 rows, index 3 already gives null.
  const auto& rows = section == 0 && isShowingRecents() ? recentApplications_ : applications_;
  return index < rows.size() ? rows[index] : nullptr;
}

LVMApplicationViewModelRef LVMConcreteOpenAppDataSource::applicationAtIndexPath(const PFIndexPath& indexPath) const {
  // A path needs both a section and an item to name a row.
  if (indexPath.length() < 2) return nullptr;
  return applicationAtIndexForSection(mxk_item(indexPath), mxk_section(indexPath));
}

std::optional<PFIndexPath> LVMConcreteOpenAppDataSource::firstIndexPathForApplication(
    const LVMApplicationViewModelRef& row) const {
  if (!row) return std::nullopt;
  auto firstIndex = [&](const std::vector<LVMApplicationViewModelRef>& rows) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (row->isEqualToRow(*rows[i])) return i;
    }
    return std::nullopt;
  };
  // Recents are searched first, so an app in both lists is found in the upper section. An app at 1
  // among the recents and 7 in the full list gives (0, 1); one only at 7 gives (1, 7), or (0, 7)
  // when no recents show.
  if (isShowingRecents()) {
    if (auto index = firstIndex(recentApplications_)) return mxk_indexPathForItemInSection(*index, 0);
  }
  if (auto index = firstIndex(applications_)) return mxk_indexPathForItemInSection(*index, isShowingRecents() ? 1 : 0);
  return std::nullopt;
}

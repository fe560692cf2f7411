#pragma once
// An immutable picker list: without a search, "Recent Apps" (when there are
// recent rows) above "All Apps" in name order; with a search, one section
// "Apps" of the matching rows. An index outside its section gives no row
// (the picker asks only for what it was told exists, but a stale index must
// not read past the list).

#include <functional>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMOpenAppDataSource.h"

class LVMConcreteOpenAppDataSource : public LVMOpenAppDataSource {
 public:
  using Predicate = std::function<bool(LVMApplicationViewModel& row)>;

  LVMConcreteOpenAppDataSource() = default;
  LVMConcreteOpenAppDataSource(std::vector<LVMApplicationViewModelRef> applications,
                               std::vector<LVMApplicationViewModelRef> recentApplications, Predicate filterPredicate);

  // By name, then bundle identifier, with the localized standard comparison.
  static std::vector<LVMApplicationViewModelRef> sortedApplicationsWithApplications(
      std::vector<LVMApplicationViewModelRef> rows);

  const std::vector<LVMApplicationViewModelRef>& applications() const { return applications_; }
  const std::vector<LVMApplicationViewModelRef>& recentApplications() const { return recentApplications_; }
  bool isShowingRecents() const { return !recentApplications_.empty() && !isFiltered(); }

  std::string sectionTitleForIndexPath(const PFIndexPath& indexPath) const override;
  std::size_t numberOfItemsForSection(std::size_t section) const override;
  LVMApplicationViewModelRef applicationAtIndexForSection(std::size_t index, std::size_t section) const override;
  LVMApplicationViewModelRef applicationAtIndexPath(const PFIndexPath& indexPath) const override;
  std::optional<PFIndexPath> firstIndexPathForApplication(const LVMApplicationViewModelRef& row) const override;
  bool hasContent() const override { return !applications_.empty(); }
  std::size_t numberOfSections() const override { return isShowingRecents() ? 2 : 1; }
  bool isFiltered() const override { return static_cast<bool>(filterPredicate_); }

 private:
  std::vector<LVMApplicationViewModelRef> applications_;
  std::vector<LVMApplicationViewModelRef> recentApplications_;
  Predicate filterPredicate_;
};

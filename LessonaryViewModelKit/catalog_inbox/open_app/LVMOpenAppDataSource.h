/*
 * Lets the picker read its list without knowing how it is built: it asks for the sections, then
 * the items in each, then the row or title at a position.
 */
#pragma once
// The open-app picker's sectioned list of rows. Index paths are (section,
// item), read with mxk_section and mxk_item.

#include <cstddef>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMApplicationViewModel.h"
#include "platform/foundation/PFIndexPath.h"

class LVMOpenAppDataSource {
 public:
  // Virtual so that a list can be deleted through this interface.
  virtual ~LVMOpenAppDataSource() = default;
  virtual std::string sectionTitleForIndexPath(const PFIndexPath& indexPath) const = 0;
  virtual std::size_t numberOfItemsForSection(std::size_t section) const = 0;
  virtual LVMApplicationViewModelRef applicationAtIndexForSection(std::size_t index, std::size_t section) const = 0;
  virtual LVMApplicationViewModelRef applicationAtIndexPath(const PFIndexPath& indexPath) const = 0;
  // The reverse of applicationAtIndexPath; empty when the row is not in the list.
  virtual std::optional<PFIndexPath> firstIndexPathForApplication(const LVMApplicationViewModelRef& row) const = 0;
  virtual bool hasContent() const = 0;
  virtual std::size_t numberOfSections() const = 0;
  virtual bool isFiltered() const = 0;
};

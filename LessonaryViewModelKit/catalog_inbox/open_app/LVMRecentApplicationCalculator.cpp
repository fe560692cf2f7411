/*
 * Joins the stored descriptors with the picker's current rows, and moves an opened app to the
 * front of the store. Nothing is cached here, so both paths start by reading the storage.
 */
#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMRecentApplicationCalculator.h"

#include <algorithm>

LVMRecentApplicationCalculator::LVMRecentApplicationCalculator(std::size_t maximumRecentCount)
    : LVMRecentApplicationCalculator(maximumRecentCount, LVMRecentApplicationStorage()) {}

LVMRecentApplicationCalculator::LVMRecentApplicationCalculator(std::size_t maximumRecentCount,
                                                               LVMRecentApplicationStorage storage)
    : storage_(std::move(storage)), maximumRecentCount_(maximumRecentCount) {}

std::vector<LVMApplicationViewModelRef> LVMRecentApplicationCalculator::recentApplicationsInApplicationsByDescriptor(
    const RowsByDescriptor& rowsByDescriptor) const {
  std::vector<LVMApplicationViewModelRef> rows;
  // The result follows the stored order, not the map's. A descriptor without a row is passed over
  // but stays stored, so its app can show again later.
  for (const auto& descriptor : storage_.descriptors()) {
    auto found = rowsByDescriptor.find(descriptor);
    if (found != rowsByDescriptor.end() && found->second) rows.push_back(found->second);
  }
  return rows;
}

void LVMRecentApplicationCalculator::markDescriptorAsRecent(const MXKApplicationDescriptorRef& descriptor) {
  if (!descriptor) return;
  auto descriptors = storage_.descriptors();
  auto same = std::find_if(descriptors.begin(), descriptors.end(),
                           [&](const MXKApplicationDescriptorRef& stored) { return stored->isEqual(*descriptor); });
  // Removing the old entry before inserting keeps an app from being listed twice.
  if (same != descriptors.end()) descriptors.erase(same);
  descriptors.insert(descriptors.begin(), descriptor);
  // With a limit of 10, a new app on top of 10 stored makes 11 and the last one goes; reopening a
  // stored app leaves 10 and drops none.
  if (descriptors.size() > maximumRecentCount_) descriptors.pop_back();
  storage_.setDescriptors(descriptors);
}

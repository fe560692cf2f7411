#pragma once
// The recent rows of the open-app picker: the stored descriptors, most
// recent first, that have a row among the current ones; at most
// `maximumRecentCount` are kept (10 by default). Reads the standard store
// at every call. Main thread.

#include <cstddef>
#include <map>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMApplicationViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMRecentApplicationStorage.h"

class LVMRecentApplicationCalculator {
 public:
  using RowsByDescriptor = std::map<MXKApplicationDescriptorRef, LVMApplicationViewModelRef, MXKApplicationDescriptorLess>;

  LVMRecentApplicationCalculator() : LVMRecentApplicationCalculator(10) {}
  explicit LVMRecentApplicationCalculator(std::size_t maximumRecentCount);
  // Over a store of the caller's.
  LVMRecentApplicationCalculator(std::size_t maximumRecentCount, LVMRecentApplicationStorage storage);

  std::size_t maximumRecentCount() const { return maximumRecentCount_; }
  std::vector<MXKApplicationDescriptorRef> recentApplicationDescriptors() const { return storage_.descriptors(); }
  std::vector<LVMApplicationViewModelRef> recentApplicationsInApplicationsByDescriptor(
      const RowsByDescriptor& rowsByDescriptor) const;
  void markDescriptorAsRecent(const MXKApplicationDescriptorRef& descriptor);

 private:
  LVMRecentApplicationStorage storage_;
  std::size_t maximumRecentCount_;
};

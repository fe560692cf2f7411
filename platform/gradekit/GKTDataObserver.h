#pragma once
// Follows changes of one entity in the data store: once registered with the
// store, `dataChanged` runs on the main loop after each change that touches
// an object of the entity (one that matches the predicate, when there is one).
// Changes are not coalesced.

#include <functional>
#include <optional>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/gradekit/GKTEntity.h"
#include "platform/gradekit/GKTQuery.h"

class GKTDataObserver : public PFObject {
 public:
  GKTDataObserver(GKTEntity objectType, std::optional<GKTPredicate> predicate,
                  std::vector<GKTSortDescriptor> sortDescriptors)
      : objectType_(objectType), predicate_(std::move(predicate)), sortDescriptors_(std::move(sortDescriptors)) {}

  GKTEntity objectType() const { return objectType_; }
  const std::optional<GKTPredicate>& predicate() const { return predicate_; }
  const std::vector<GKTSortDescriptor>& sortDescriptors() const { return sortDescriptors_; }

  const std::function<void()>& dataChanged() const { return dataChanged_; }
  void setDataChanged(std::function<void()> block) { dataChanged_ = std::move(block); }

 private:
  GKTEntity objectType_;
  std::optional<GKTPredicate> predicate_;
  std::vector<GKTSortDescriptor> sortDescriptors_;
  std::function<void()> dataChanged_;
};

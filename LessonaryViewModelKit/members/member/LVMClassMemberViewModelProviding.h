#pragma once
// Whatever lists member view models for a grid or a keep-alive: a group of
// the class, the invite sheet's waiting students. "classMemberViewModels" is
// observable on the provider (a PFObservable). Main thread.

#include <memory>
#include <vector>

class LVMClassMemberViewModel;
class PFObservable;

class LVMClassMemberViewModelProviding {
 public:
  virtual ~LVMClassMemberViewModelProviding() = default;
  virtual std::vector<std::shared_ptr<LVMClassMemberViewModel>> classMemberViewModels() const = 0;
  // Where observers register for "classMemberViewModels".
  virtual PFObservable& classMemberViewModelsObservable() = 0;
};

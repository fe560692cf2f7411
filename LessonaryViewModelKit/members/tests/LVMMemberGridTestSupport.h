/*
 * Gives grid tests in-memory collaborators whose inputs they set and whose effects they read back.
 * The setters of the state pipeline announce their keys, so observers hear of a change made by a
 * test, while zoom states, menu delegates and rebuild requests pile up in public fields for
 * assertions. The member provider works the other way round: it observes "classMembers" and
 * answers an announcement by building its list anew and announcing "classMemberViewModels" in
 * turn.
 */
#pragma once
// What the grid tests stand in for: the class-session screen's collection
// state (display mode, the zoom states written to it), the menu bar, and a
// provider of member view models over a class session controller's members
// (one view model per student device, kept while the pair is listed, as the
// groups of a class keep theirs).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/uikit/menus/LVMSystemMenuViewModel.h"
#include "LessonaryViewModelKit/members/grid/LVMCollectionViewStatePipelineProtocol.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModelProviding.h"
#include "LessonaryViewModelKit/members/member/LVMConcreteClassMemberViewModel.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/core/graphics/MXKZoomableCollectionViewState.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LVMTestStatePipeline : public PFObject, public PFObservable, public LVMCollectionViewStatePipelineProtocol {
 public:
  std::uint64_t displayMode() const override { return displayMode_; }
  void setDisplayMode(std::uint64_t mode) { setValueAnnouncing("displayMode", displayMode_, mode); }
  std::shared_ptr<const MXKZoomableCollectionViewState> zoomState() const override { return zoomState_; }
  // Announced as the class-session screen's pipeline announces them.
  void setZoomState(std::shared_ptr<const MXKZoomableCollectionViewState> state) override {
    // Recorded before the next line moves `state` away; the list keeps each write in order, nulls
    // and repeats included.
    writes.push_back(state);
    setValueAnnouncing("zoomState", zoomState_, std::move(state));
  }
  bool hasLoadedInitialState() const override { return loaded_; }
  void setHasLoadedInitialState(bool loaded) { setValueAnnouncing("hasLoadedInitialState", loaded_, loaded); }
  PFObservable& observable() override { return *this; }
  PFValue valueForKey(std::string_view key) const override {
    // The mode is unsigned, so it is cast to the signed integer handed to PFValue; keys not named
    // here, "zoomState" among them, go to the base class.
    if (key == "displayMode") return PFValue(static_cast<std::int64_t>(displayMode_));
    if (key == "hasLoadedInitialState") return PFValue(loaded_);
    return PFObservable::valueForKey(key);
  }

  std::vector<std::shared_ptr<const MXKZoomableCollectionViewState>> writes;

 private:
  std::uint64_t displayMode_ = LVMClassMemberDisplayModeStudentImages;
  // Starts as loaded, so a test of the time before loading has to call
  // setHasLoadedInitialState(false) first.
  bool loaded_ = true;
  std::shared_ptr<const MXKZoomableCollectionViewState> zoomState_ = std::make_shared<MXKZoomableCollectionViewState>();
};

class LVMTestSystemMenu : public LVMSystemMenuViewModel {
 public:
  void addDelegate(const std::shared_ptr<LVMSystemMenuViewModelDelegate>& delegate) override { delegates.push_back(delegate); }
  void setNeedsRebuild() override { ++rebuilds; }
  // Asks the delegates in the order they were added and stops at the first title; expired
  // delegates are skipped, and nullopt means that none gave one.
  std::optional<std::string> titleFor(const std::string& action) {
    for (auto& weak : delegates)
      if (auto delegate = weak.lock())
        if (auto title = delegate->systemMenuViewModelCustomTitleForElementWithAction(*this, action)) return title;
    return std::nullopt;
  }
  std::vector<std::weak_ptr<LVMSystemMenuViewModelDelegate>> delegates;
  int rebuilds = 0;
};

// Follows the controller's "classMembers": a view model per member, made
// when the member first appears and rebound to newer records of its pair.
class LVMTestClassMemberProvider : public PFObject, public PFObservable, public LVMClassMemberViewModelProviding {
 public:
  // The members and course are set before observing, because the Initial option asks for a first
  // refresh() straight away and that reads both. The block holds the provider weakly: a strong
  // reference would keep it alive through its own observation, and the destructor that cancels it
  // would not run.
  static std::shared_ptr<LVMTestClassMemberProvider> make(std::shared_ptr<MXKClassMemberProviding> members,
                                                          PFObservable& observable, std::shared_ptr<MXKCourse> course) {
    auto provider = std::make_shared<LVMTestClassMemberProvider>();
    provider->members_ = std::move(members);
    provider->course_ = std::move(course);
    std::weak_ptr<LVMTestClassMemberProvider> weak = provider;
    provider->observation_ = observable.addObserver("classMembers", PFKeyValueObservingOptionInitial,
                                                    [weak](const PFKeyValueChange&) {
                                                      if (auto self = weak.lock()) self->refresh();
                                                    });
    return provider;
  }
  ~LVMTestClassMemberProvider() override {
    // Null when the provider was constructed without make().
    if (observation_) observation_->cancel();
  }
  std::vector<LVMClassMemberViewModelRef> classMemberViewModels() const override { return viewModels_; }
  PFObservable& classMemberViewModelsObservable() override { return *this; }
  // Matches by the address of the member object, so an equal member held in another object gives
  // nullptr. The downcast relies on refresh() filling the list from
  // LVMConcreteClassMemberViewModel alone.
  std::shared_ptr<LVMConcreteClassMemberViewModel> viewModelOfMember(const MXKClassMember& member) const {
    for (const auto& viewModel : viewModels_)
      if (viewModel->backingClassMember().get() == &member)
        return std::static_pointer_cast<LVMConcreteClassMemberViewModel>(viewModel);
    return nullptr;
  }

  // Builds the new list in the controller's order, reusing the view model whose backing member is
  // the same object. Going from members A, B to B, C keeps B's view model, makes one for C and
  // lets go of A's.
  void refresh() {
    std::vector<LVMClassMemberViewModelRef> next;
    std::map<const MXKClassMember*, LVMClassMemberViewModelRef> known;
    for (const auto& viewModel : viewModels_) known.emplace(viewModel->backingClassMember().get(), viewModel);
    for (const auto& member : members_->classMembers()) {
      if (auto it = known.find(member.get()); it != known.end()) {
        next.push_back(it->second);
      } else {
        next.push_back(LVMConcreteClassMemberViewModel::initWithClassMemberCourseDaemonProxy(member, course_, nullptr));
      }
    }
    setValueAnnouncing("classMemberViewModels", viewModels_, std::move(next));
  }

 private:
  std::shared_ptr<MXKClassMemberProviding> members_;
  std::shared_ptr<MXKCourse> course_;
  std::vector<LVMClassMemberViewModelRef> viewModels_;
  PFCancelableRef observation_;
};

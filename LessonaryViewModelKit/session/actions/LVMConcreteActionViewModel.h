#pragma once
// The common base of the teacher commands: the course, the members the
// command targets (by default only those online and not authorizing), their
// platform mix, a copy restricted to one device platform, and the default
// texts and flags. Subclasses give the title and what to send. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/session/actions/LVMActionViewModel.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

// The login state of a shared device showing its login window.
inline constexpr std::uint64_t LVMLoginWindowLoginState = 3;

class LVMConcreteActionViewModel : public PFObject, public PFObservable, public LVMActionViewModel {
 public:
  // `allowOfflineMembers` keeps every member; otherwise only the members
  // online and not authorizing are kept.
  LVMConcreteActionViewModel(std::shared_ptr<MXKCourse> course, std::vector<MXKClassMemberRef> classMembers,
                             bool allowOfflineMembers = false);

  static std::vector<MXKClassMemberRef> classMembersInClassMembersMatchingPlatform(
      const std::vector<MXKClassMemberRef>& members, std::int64_t devicePlatform);
  static LVMActionPlatform platformForClassMembers(const std::vector<MXKClassMemberRef>& members);
  std::vector<MXKClassMemberRef> classMembersForPlatform(std::int64_t devicePlatform) const;

  std::vector<MXKClassMemberRef> classMembers() const override { return classMembers_; }
  void setClassMembers(std::vector<MXKClassMemberRef> members) { classMembers_ = std::move(members); }
  const std::shared_ptr<MXKCourse>& course() const { return course_; }
  LVMActionPlatform platform() const override { return platformForClassMembers(classMembers()); }
  std::shared_ptr<LVMActionViewModel> viewModelFilteredToPlatform(std::int64_t devicePlatform) const override;

  std::string title() const override { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  std::string finishButtonTitle() const override;
  std::string cancelButtonTitle() const override;
  bool isFinishButtonEnabled() const override { return finishButtonEnabled_; }
  void setFinishButtonEnabled(bool enabled);
  bool isCancelButtonEnabled() const override { return cancelButtonEnabled_; }
  void setCancelButtonEnabled(bool enabled);
  bool canRetry() const override { return true; }
  // Subclasses that send a request override it; asking one that does not is
  // a programming error.
  std::shared_ptr<KXTTaskRequest> request() override;

  // Observable keys: observableKeys() in the .cpp; both flags are stored
  // (a subclass whose buttons are always enabled answers its own getter).
  // A subclass with a list of its own answers these through the base.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;

 protected:
  // A new action of the concrete class for `members` with the same course
  // and further arguments; the base's filtering calls it.
  virtual std::shared_ptr<LVMActionViewModel> copyWithClassMembers(std::vector<MXKClassMemberRef> members) const = 0;

 private:
  std::shared_ptr<MXKCourse> course_;
  std::vector<MXKClassMemberRef> classMembers_;
  std::string title_;
  bool finishButtonEnabled_ = false;
  bool cancelButtonEnabled_ = false;
  LVMObservableKeys keys_{*this, observableKeys()};
};

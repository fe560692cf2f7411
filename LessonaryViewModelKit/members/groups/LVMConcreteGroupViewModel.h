#pragma once
// One student group of an open class: "All Students", a status group, an app
// group or a group the teacher made. It works out which of the class's
// members belong to it, keeps one member view model per member for the
// grid, and, for a teacher-created group, is its own editor: renaming,
// re-ranking, changing members, duplicating and deleting are handed to the
// delegate (the groups list), which sends the requests. The group value it
// shows is only replaced, never edited in place: a change shows once the
// daemon took it. Observable: every value a sheet, the sidebar or the grid
// reads (observableKeys() in the .cpp lists each with what it is computed
// from). Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/members/groups/LVMGroupEditorViewModel.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModelProviding.h"
#include "MentorixKit/catalog/MXKStudentGroup.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LVMClassMemberImageController;
class LVMClassMemberViewModel;
class MXKGroupAvatarDescriptor;
class MXKImage;
class LVMConcreteGroupViewModel;
class MXKClassSessionController;
class MXKCourse;
class MXKTeacherCreatedGroup;

class LVMConcreteGroupViewModelDelegate {
 public:
  virtual ~LVMConcreteGroupViewModelDelegate() = default;
  virtual void groupViewModelWantsDeletion(LVMConcreteGroupViewModel& group) = 0;
  virtual void groupViewModelWantsDuplicate(LVMConcreteGroupViewModel& group) = 0;
  virtual void groupViewModelWantsUpdateWithName(LVMConcreteGroupViewModel& group, const std::string& name) = 0;
  virtual void groupViewModelWantsUpdateWithDisplayRank(LVMConcreteGroupViewModel& group, std::int64_t rank) = 0;
  virtual void groupEditorViewModelWantsUpdateClassMembers(LVMConcreteGroupViewModel& group,
                                                           const LVMGroupEditorViewModel::Members& members) = 0;
  // The editor's name and members together.
  virtual void groupEditorViewModelWantsSave(LVMConcreteGroupViewModel& group, const std::string& name,
                                             const LVMGroupEditorViewModel::Members& members) = 0;
};

class LVMConcreteGroupViewModel : public PFObject,
                                  public PFObservable,
                                  public LVMClassMemberViewModelProviding,
                                  public LVMGroupEditorViewModel {
 public:
  using GroupRef = std::shared_ptr<MXKStudentGroup>;
  using MemberViewModels = std::vector<std::shared_ptr<LVMClassMemberViewModel>>;

  static std::shared_ptr<LVMConcreteGroupViewModel> initWithStudentGroup(
      GroupRef group, std::shared_ptr<MXKClassSessionController> provider, std::shared_ptr<MXKCourse> course);
  LVMConcreteGroupViewModel(std::shared_ptr<MXKClassSessionController> provider, std::shared_ptr<MXKCourse> course);
  ~LVMConcreteGroupViewModel() override;

  const GroupRef& studentGroup() const { return group_; }
  void setStudentGroup(GroupRef group);
  const std::string& groupIdentifier() const { return groupIdentifier_; }
  const std::string& identifier() const { return groupIdentifier_; }
  std::int64_t groupCount() const { return static_cast<std::int64_t>(selected_.size()); }
  const std::shared_ptr<MXKCourse>& course() const { return course_; }
  void setDelegate(std::weak_ptr<LVMConcreteGroupViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

  bool isModifiable() const;
  bool isDefaultGroup() const;
  bool isTeacherCreatedGroup() const;
  bool isAppGroup() const;
  bool isStatusGroup() const { return !isTeacherCreatedGroup() && !isAppGroup(); }
  std::optional<std::string> appBundleIdentifier() const;
  bool isValidDropDestination() const;
  // A symbol for a status group, the app's icon for an app group, up to
  // three faces (or the silhouette) for a teacher's group. Observable.
  const std::shared_ptr<MXKImage>& groupImage() const { return groupImage_; }
  // The size of each face in a teacher's group picture (44 × 44 at first)
  // and whether the faces are drawn dimmed; a change redraws the faces.
  PFSize imageSize() const { return imageSize_; }
  void setImageSize(PFSize size);
  bool isDimmed() const { return dimmed_; }
  void setDimmed(bool dimmed);
  // Composed group pictures, shared by every group of the process: two
  // groups with the same faces, size and badge draw once. Main thread.
  class GroupImageCache {
   public:
    std::shared_ptr<MXKImage> imageForKey(const MXKGroupAvatarDescriptor& key) const;
    void setImageForKey(std::shared_ptr<MXKImage> image, std::shared_ptr<const MXKGroupAvatarDescriptor> key);
    void removeImageForKey(const MXKGroupAvatarDescriptor& key);
    void removeAllImages() { entries_.clear(); }
    std::size_t count() const { return entries_.size(); }

   private:
    // Oldest first; the oldest goes once the cache holds kCapacity pictures.
    static constexpr std::size_t kCapacity = 256;
    struct Entry {
      std::shared_ptr<const MXKGroupAvatarDescriptor> key;
      std::shared_ptr<MXKImage> image;
    };
    std::vector<Entry> entries_;
  };
  static GroupImageCache& groupImageCache();
  bool isSingleSelectionBasedGroup() const { return singleSelectionBased_; }
  void setSingleSelectionBasedGroup(bool value);
  // The teacher-created group; a fatal assertion for any other.
  std::shared_ptr<MXKTeacherCreatedGroup> teacherCreatedGroup() const;

  // What a view model keeps of a group of the class: a teacher-created
  // group as its own copy, which no one else edits.
  static GroupRef ownValueOf(const GroupRef& group);
  // The same group, newer: true when the value or the shown name changed.
  bool updateWithGroup(const GroupRef& group);
  // The group has left the class's groups.
  void didDelete();
  bool isDeleted() const { return deleted_; }

  void duplicateGroup();
  void updateGroupWithName(const std::string& name);
  void updateGroupWithDisplayRank(std::int64_t rank);
  void updateGroupWithClassMembers(const Members& members);

  // LVMClassMemberViewModelProviding.
  MemberViewModels classMemberViewModels() const override { return memberViewModels_; }
  PFObservable& classMemberViewModelsObservable() override { return *this; }

  // LVMGroupEditorViewModel.
  void updateFromGroupEditorViewModel(const LVMGroupEditorViewModel& editor) override;
  void deleteGroupWithCompletion(std::function<void()> completion) override;
  const std::string& groupName() const override { return groupName_; }
  void setGroupName(std::string name) override;
  const Members& selectedClassMembers() const override { return selected_; }
  void setSelectedClassMembers(Members members) override;
  bool showsDeleteButton() const override { return true; }
  std::string deleteButtonTitle() const override;
  std::string title() const override;
  std::string finishButtonTitle() const override;
  std::string cancelButtonTitle() const override;

  // A new view model of a copy of the group, with no delegate.
  std::shared_ptr<LVMConcreteGroupViewModel> copy() const;
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void replaceGroup(GroupRef group);
  void classMembersDidChange();
  void recomputeMembers();
  void recomputeMemberViewModels();
  Members sortedClassMembers() const;
  void recomputeImageMembers();
  void recomputeGroupImage();
  void remakeFaceControllers();
  void followMembersOnline();
  std::string symbolName() const;

  std::shared_ptr<MXKClassSessionController> provider_;
  std::shared_ptr<MXKCourse> course_;
  GroupRef group_;
  std::string groupIdentifier_;
  std::string groupName_;
  Members selected_;
  MemberViewModels memberViewModels_;
  std::weak_ptr<LVMConcreteGroupViewModelDelegate> delegate_;
  bool singleSelectionBased_ = false;
  bool deleted_ = false;
  std::vector<std::function<void()>> deletionCompletions_;
  struct Face {
    std::string studentIdentifier;
    std::shared_ptr<LVMClassMemberImageController> controller;
    PFCancelableRef observation;
  };
  std::vector<Face> faces_;
  std::shared_ptr<MXKImage> groupImage_;
  // The system symbol groupImage_ was drawn from: a symbol is drawn anew
  // on each request, so the one shown stays while its name does.
  std::string groupImageSymbol_;
  PFSize imageSize_{44, 44};
  bool dimmed_ = false;
  PFCancelableRef providerObservation_;
  PFCancelableRef groupObservation_;
  // Each member's online state: whether the group takes dropped files.
  std::vector<PFCancelableRef> onlineObservations_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

using LVMConcreteGroupViewModelRef = std::shared_ptr<LVMConcreteGroupViewModel>;

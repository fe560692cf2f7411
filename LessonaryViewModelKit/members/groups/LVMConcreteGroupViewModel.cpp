/*
 * Keeps the members, member view models and picture of one student group in step with two sources,
 * the group value and the class's member list. A change in either filters the sorted class through
 * the group; new members then refresh the online observations, the faces and the picture, and the
 * view models follow as a separate step. Edits are not applied here but passed to a weakly held
 * delegate, while newer values enter through updateWithGroup and didDelete completes a deletion.
 * Instances should come from initWithStudentGroup, because the observations need a weak pointer to
 * an object already owned by a shared one. Work belongs on the main thread.
 */
#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupViewModel.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/members/groups/LVMGroupImageGenerator.h"
#include "LessonaryViewModelKit/members/images/LVMClassMemberImageController.h"
#include "LessonaryViewModelKit/members/member/LVMConcreteClassMemberViewModel.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/catalog/MXKGroupAvatarDescriptor.h"
#include "MentorixKit/catalog/MXKTemplateImageProvider.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "MentorixKit/core/collections/MXKSortDescriptorAdditions.h"
#include "MentorixKit/protocol/MXKPlatformBundleIdentifiers.h"
#include "platform/foundation/PFAssert.h"

namespace {

// Identity is the group identifier plus the course identifier; name and students don't count. A
// missing course identifier is compared as an empty string, so two groups without a course match
// when their group identifiers do.
bool lvmSameGroup(const MXKStudentGroup& a, const MXKStudentGroup& b) {
  const auto courseOf = [](const MXKStudentGroup& group) {
    return group.courseIdentifier() ? group.courseIdentifier()->stringValue() : std::string();
  };
  return a.groupIdentifier() == b.groupIdentifier() && courseOf(a) == courseOf(b);
}

// Order and length both count: pairs [A, B] differ from [B, A] and from [A]. Passing both end
// iterators is what makes lists of unequal length compare as different instead of reading past the
// shorter one.
bool lvmSamePairs(const LVMGroupEditorViewModel::Members& a, const LVMGroupEditorViewModel::Members& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MXKClassMemberRef& x, const MXKClassMemberRef& y) {
    return x->studentDevicePairIdentifier()->stringValue() == y->studentDevicePairIdentifier()->stringValue();
  });
}

}  // namespace

// A teacher-created group is copied so that this view model doesn't share the caller's object;
// other kinds, and null, come back as given. setStudentGroup doesn't pass through here and stores
// the pointer it receives.
LVMConcreteGroupViewModel::GroupRef LVMConcreteGroupViewModel::ownValueOf(const GroupRef& group) {
  // Smart groups are made afresh on every change and never edited.
  return std::dynamic_pointer_cast<MXKTeacherCreatedGroup>(group) ? group->copy() : group;
}

// The group is set after make_shared, not in the constructor, since observing it needs a weak
// pointer to this object. The callback holds that weak pointer too, so the provider's observation
// doesn't keep the view model alive. A notification that finds the same members ends at the
// equality checks in setSelectedClassMembers and recomputeMemberViewModels.
std::shared_ptr<LVMConcreteGroupViewModel> LVMConcreteGroupViewModel::initWithStudentGroup(
    GroupRef group, std::shared_ptr<MXKClassSessionController> provider, std::shared_ptr<MXKCourse> course) {
  PF_ASSERT(group, "Invalid parameter not satisfying: %@", std::string("studentGroup"));
  auto viewModel = std::make_shared<LVMConcreteGroupViewModel>(std::move(provider), std::move(course));
  viewModel->setStudentGroup(std::move(group));
  std::weak_ptr<LVMConcreteGroupViewModel> weak = viewModel;
  viewModel->providerObservation_ = viewModel->provider_->addObserver("classMembers", PFKeyValueObservingOptionInitial,
                                                                      [weak](const PFKeyValueChange&) {
                                                                        if (auto self = weak.lock())
                                                                          self->classMembersDidChange();
                                                                      });
  return viewModel;
}

// The course may be null, and symbolName allows for that; the provider is required. The
// constructor alone sets no group and observes nothing.
LVMConcreteGroupViewModel::LVMConcreteGroupViewModel(std::shared_ptr<MXKClassSessionController> provider,
                                                     std::shared_ptr<MXKCourse> course)
    : provider_(std::move(provider)), course_(std::move(course)) {
  PF_ASSERT_MAIN_THREAD();
  // Tests the field, because the parameter has been moved from by now and would read as null.
  PF_ASSERT(provider_, "Invalid parameter not satisfying: %@", std::string("classMemberProvider"));
}

// Faces get their observation before they enter faces_, so those handles need no test. The
// provider and group handles can still be null, for instance when there is no group.
LVMConcreteGroupViewModel::~LVMConcreteGroupViewModel() {
  for (auto& face : faces_) face.observation->cancel();
  for (auto& observation : onlineObservations_) observation->cancel();
  if (providerObservation_) providerObservation_->cancel();
  if (groupObservation_) groupObservation_->cancel();
}

// Null replaces a present group and clears everything derived from it. A value with the same
// identity and students is dropped even if its name is new; updateWithGroup compares names as
// well.
void LVMConcreteGroupViewModel::setStudentGroup(GroupRef group) {
  if (!group && !group_) return;
  if (group && group_ && lvmSameGroup(*group, *group_) && group->studentIdentifiers() == group_->studentIdentifiers())
    return;
  replaceGroup(std::move(group));
}

void LVMConcreteGroupViewModel::replaceGroup(GroupRef group) {
  // The group's kind, identifier and drop state are announced once the name,
  // members and picture of the new value are in place.
  auto batch = keys_.batch();
  // Ended before group_ changes, so a late edit of the old group's students can't trigger a
  // recompute against the new one.
  if (groupObservation_) groupObservation_->cancel();
  groupObservation_.reset();
  setValueAnnouncing("studentGroup", group_, std::move(group));
  // The parameter has been moved from, so from here on the new value is read through group_.
  // Without a group the identifier and name become empty.
  groupIdentifier_ = group_ ? group_->groupIdentifier() : std::string();
  setGroupName(group_ ? group_->groupName().value_or("") : std::string());
  // setSelectedClassMembers stops early when the new group has the same members, and the picture
  // would then stay that of the old group. That is why this method also recomputes the picture
  // itself.
  recomputeMembers();
  recomputeMemberViewModels();
  // A smart group's icon comes with its value.
  recomputeGroupImage();
  if (!group_) return;
  std::weak_ptr<LVMConcreteGroupViewModel> weak = weakAs<LVMConcreteGroupViewModel>();
  // Follows edits made to the students of the group object in place, which don't pass through
  // setStudentGroup.
  groupObservation_ = group_->addObserver("studentIdentifiers", 0, [weak](const PFKeyValueChange&) {
    if (auto self = weak.lock()) {
      self->recomputeMembers();
      self->recomputeMemberViewModels();
    }
  });
}

// True for any group that isn't smart, and also when there is no group, since casting null gives
// null. isTeacherCreatedGroup is stricter and answers false without a group.
bool LVMConcreteGroupViewModel::isModifiable() const {
  return !std::dynamic_pointer_cast<MXKSmartStudentGroup>(group_);
}
bool LVMConcreteGroupViewModel::isDefaultGroup() const {
  return groupIdentifier_ == MXKSmartStudentGroupAllGroupIdentifier;
}
bool LVMConcreteGroupViewModel::isTeacherCreatedGroup() const {
  return std::dynamic_pointer_cast<MXKTeacherCreatedGroup>(group_) != nullptr;
}
bool LVMConcreteGroupViewModel::isAppGroup() const {
  auto smart = std::dynamic_pointer_cast<MXKSmartStudentGroup>(group_);
  return smart && smart->isAppGroup();
}
// Empty for groups that aren't smart, so the bundle comparisons in symbolName simply fail for
// them.
std::optional<std::string> LVMConcreteGroupViewModel::appBundleIdentifier() const {
  auto smart = std::dynamic_pointer_cast<MXKSmartStudentGroup>(group_);
  return smart ? smart->appBundleIdentifier() : std::nullopt;
}
// One online member is enough; a group without members answers false. The result depends on the
// members' online state as well as on who they are, hence the two sources named for it in the key
// table.
bool LVMConcreteGroupViewModel::isValidDropDestination() const {
  return std::any_of(selected_.begin(), selected_.end(),
                     [](const MXKClassMemberRef& member) { return member->isOnline(); });
}

std::shared_ptr<MXKTeacherCreatedGroup> LVMConcreteGroupViewModel::teacherCreatedGroup() const {
  auto group = std::dynamic_pointer_cast<MXKTeacherCreatedGroup>(group_);
  PF_ASSERT(group, "expected %@, got %@", std::string("MXKTeacherCreatedGroup"),
            group_ ? group_->className() : std::string("nil"));
  return group;
}

// MARK: - Members

LVMGroupEditorViewModel::Members LVMConcreteGroupViewModel::sortedClassMembers() const {
  // Plain auto makes a copy here, so sorting leaves the provider's own list in its order.
  auto members = provider_->classMembers();
  PFSortUsingDescriptors(members, mxk_classMemberSortDescriptors<MXKClassMemberRef>());
  return members;
}

// The order matters: the view models are built from selected_, which the first call updates.
void LVMConcreteGroupViewModel::classMembersDidChange() {
  recomputeMembers();
  recomputeMemberViewModels();
}

// Walks the sorted class rather than the group's identifiers, so the result is in class order and
// students absent from the class are left out. With the class sorted as Ana, Ben, Cy and a group
// of Cy and Ana, the members are Ana, Cy. Without a group the list is empty.
void LVMConcreteGroupViewModel::recomputeMembers() {
  Members members;
  if (group_)
    for (const auto& member : sortedClassMembers())
      if (group_->includesStudentDevicePairIdentifier(*member->studentDevicePairIdentifier()))
        members.push_back(member);
  setSelectedClassMembers(std::move(members));
}

// Equal identifiers are not enough to stop here: the objects must be the same too. If the class
// delivers a new object for the same device pair, the online observations and faces have to move
// to it. Both follow-up calls read selected_, so it is replaced first.
void LVMConcreteGroupViewModel::setSelectedClassMembers(Members members) {
  members = lvm_distinctClassMembers(std::move(members));
  if (lvmSamePairs(members, selected_) && members == selected_) return;
  setValueAnnouncing("selectedClassMembers", selected_, std::move(members));
  followMembersOnline();
  recomputeImageMembers();
}

// Drops the old observations and starts afresh for the current members, so there is one handle per
// entry of selected_.
void LVMConcreteGroupViewModel::followMembersOnline() {
  for (auto& observation : onlineObservations_) observation->cancel();
  onlineObservations_.clear();
  std::weak_ptr<LVMConcreteGroupViewModel> weak = weakAs<LVMConcreteGroupViewModel>();
  if (weak.expired()) return;  // not held by a shared pointer: nothing can follow it
  onlineObservations_.reserve(selected_.size());
  for (const auto& member : selected_)
    onlineObservations_.push_back(
        member->addObserver("online", PFKeyValueObservingOptionPrior, [weak](const PFKeyValueChange& change) {
          auto self = weak.lock();
          if (!self) return;
          // Each change arrives in two halves, before and after, and both are passed on under a
          // source name that isn't itself a key in the table. When the last online member goes
          // offline, isValidDropDestination is true at the first call and false at the second.
          if (change.isPrior) return self->keys_.sourceWillChange("@membersOnline");
          self->keys_.sourceDidChange("@membersOnline");
        }));
}

// MARK: - The group's picture

void LVMConcreteGroupViewModel::recomputeImageMembers() {
  // The first three students in the class order, one face each.
  std::vector<MXKClassMemberRef> chosen;
  // A student with two device pairs counts once. Pairs S1a, S1b, S2, S3, S4 yield S1a, S2, S3: S1b
  // is skipped as the same student, and the loop stops at three before S4.
  for (const auto& member : selected_) {
    if (chosen.size() == 3) break;
    if (std::none_of(chosen.begin(), chosen.end(),
                     [&](const auto& kept) { return kept->studentIdentifier() == member->studentIdentifier(); }))
      chosen.push_back(member);
  }
  const bool same = std::equal(
      faces_.begin(), faces_.end(), chosen.begin(), chosen.end(),
      [](const Face& face, const MXKClassMemberRef& member) { return face.controller->classMember() == member; });
  // Two empty lists also compare equal, but must go on: a group without faces still needs
  // recomputeGroupImage to give it the silhouette or its symbol.
  if (same && !faces_.empty()) return;
  for (auto& face : faces_) face.observation->cancel();
  faces_.clear();
  std::weak_ptr<LVMConcreteGroupViewModel> weak = weakAs<LVMConcreteGroupViewModel>();
  for (const auto& member : chosen) {
    // The observation starts as null because it is made on the controller, which has to exist
    // first.
    Face face{member->studentIdentifier(),
              LVMClassMemberImageController::imageControllerForClassMemberImageSizeDimmed(member, imageSize_, dimmed_),
              nullptr};
    // An image that arrives later leads to a new group picture. Images already there are picked up
    // by the call after the loop.
    face.observation = face.controller->addObserver("image", 0, [weak](const PFKeyValueChange&) {
      if (auto self = weak.lock()) self->recomputeGroupImage();
    });
    faces_.push_back(std::move(face));
  }
  recomputeGroupImage();
}

// The default group is settled first, by the course's mascot, and never reaches the table or the
// bundle tests. An empty result means no symbol, and recomputeGroupImage then leaves the group
// without a picture.
std::string LVMConcreteGroupViewModel::symbolName() const {
  static const std::pair<const char*, const char*> kStatusSymbols[] = {
      {MXKSmartStudentGroupOfflineGroupIdentifier, "nimbra.slash"},
      {MXKSmartStudentGroupLockedGroupIdentifier, "lock"},
      {MXKSmartStudentGroupLowBatteryGroupIdentifier, "battery.25"},
      {MXKSmartStudentGroupTabrixGroupIdentifier, "slatex"},
      {MXKSmartStudentGroupVarnixGroupIdentifier, "laptopcomputer"},
      {MXKSmartStudentGroupRemoteGroupIdentifier, "person.nimbra"},
      {MXKSmartStudentGroupNearbyGroupIdentifier, "person.crop.rectangle"},
      {MXKSmartStudentGroupOtherAppsGroupIdentifier, "square.stack.3d.up.fill"}};
  if (isDefaultGroup()) {
    // The conditional yields a temporary optional; binding it to a const reference keeps it alive
    // to the end of the block.
    const auto& name = course_ ? course_->courseMascotImageName() : std::nullopt;
    auto mascot = name ? MXKCourseMascot::mascotWithImageName(*name) : nullptr;
    return mascot ? mascot->symbolName() : std::string();
  }
  for (const auto& [identifier, symbol] : kStatusSymbols)
    if (groupIdentifier_ == identifier) return symbol;
  if (appBundleIdentifier() == std::optional<std::string>(MXKApplicationHomeScreenBundleIdentifier))
    return "house.fill";
  if (appBundleIdentifier() == std::optional<std::string>(MXKApplicationLoginScreenBundleIdentifier))
    return "arrow.forward.circle";
  return std::string();
}

// The first source that applies wins: a smart group's own icon, a smart group's symbol, the
// silhouette when there are no faces, and last a picture composed from the faces. A smart group
// therefore never shows its students' faces, even though they are kept.
void LVMConcreteGroupViewModel::recomputeGroupImage() {
  std::shared_ptr<MXKImage> image;
  std::string symbol;
  auto smart = std::dynamic_pointer_cast<MXKSmartStudentGroup>(group_);
  if (smart && smart->groupIcon()) {
    image = smart->groupIcon();
  } else if (smart) {
    symbol = symbolName();
    // The present picture is kept while the symbol is unchanged, so the pointer comparison at the
    // end sees no change and nothing is announced.
    if (!symbol.empty())
      image = symbol == groupImageSymbol_ && groupImage_ ? groupImage_ : MXKImages::systemImageNamed(symbol);
  } else if (faces_.empty()) {
    image = MXKTemplateImageProvider::sharedProvider()->groupSilhouette();
  } else {
    std::vector<std::shared_ptr<MXKImage>> images;
    for (const auto& face : faces_)
      if (face.controller->image()) images.push_back(face.controller->image());
    // Faces can exist before their images do. With none loaded the silhouette stands in; with one
    // of three loaded the picture is composed from that one, and it is made again as the others
    // arrive.
    if (images.empty()) {
      image = MXKTemplateImageProvider::sharedProvider()->groupSilhouette();
    } else {
      auto key = std::make_shared<const MXKGroupAvatarDescriptor>(images, imageSize_, nullptr);
      auto& cache = groupImageCache();
      image = cache.imageForKey(*key);
      // A failed generation stores nothing, so the next recompute tries again.
      if (!image) {
        image = LVMGroupImageGenerator::groupImageForStudentImages(images, imageSize_, nullptr);
        if (image)
          cache.setImageForKey(image, key);
        else
          cache.removeImageForKey(*key);
      }
    }
  }
  // Remembers the symbol only for a picture made from it. If a group goes from "lock" to an icon
  // of its own, this becomes empty, so a later "lock" loads the symbol instead of reusing the
  // icon.
  groupImageSymbol_ = image ? symbol : std::string();
  if (image != groupImage_) setValueAnnouncing("groupImage", groupImage_, std::move(image));
}

// The size is stored before the faces are remade, because the new controllers are created from the
// field.
void LVMConcreteGroupViewModel::setImageSize(PFSize size) {
  if (size == imageSize_) return;
  setValueAnnouncing("imageSize", imageSize_, size);
  remakeFaceControllers();
}

// As with the size, the field must be set before the faces are remade from it.
void LVMConcreteGroupViewModel::setDimmed(bool dimmed) {
  if (dimmed == dimmed_) return;
  setValueAnnouncing("dimmed", dimmed_, dimmed);
  remakeFaceControllers();
}

void LVMConcreteGroupViewModel::setSingleSelectionBasedGroup(bool value) {
  if (value != singleSelectionBased_) setValueAnnouncing("singleSelectionBasedGroup", singleSelectionBased_, value);
}

// The same students' faces, drawn again at the current size and dimming.
void LVMConcreteGroupViewModel::remakeFaceControllers() {
  // Without faces the picture is an icon, a symbol or the silhouette, and recomputeGroupImage uses
  // neither size nor dimming for those.
  if (faces_.empty()) return;
  std::weak_ptr<LVMConcreteGroupViewModel> weak = weakAs<LVMConcreteGroupViewModel>();
  for (auto& face : faces_) {
    face.observation->cancel();
    // The member is read from the old controller, which is replaced only once the new one has been
    // created from it.
    face.controller = LVMClassMemberImageController::imageControllerForClassMemberImageSizeDimmed(
        face.controller->classMember(), imageSize_, dimmed_);
    face.observation = face.controller->addObserver("image", 0, [weak](const PFKeyValueChange&) {
      if (auto self = weak.lock()) self->recomputeGroupImage();
    });
  }
  recomputeGroupImage();
}

// Shared by all group view models, so two groups with equal descriptors use one image. Nothing
// locks it, hence the main thread assertion.
LVMConcreteGroupViewModel::GroupImageCache& LVMConcreteGroupViewModel::groupImageCache() {
  PF_ASSERT_MAIN_THREAD();
  static GroupImageCache cache;
  return cache;
}

std::shared_ptr<MXKImage> LVMConcreteGroupViewModel::GroupImageCache::imageForKey(
    const MXKGroupAvatarDescriptor& key) const {
  for (const auto& entry : entries_)
    if (entry.key->isEqualToGroupAvatarDescriptor(&key)) return entry.image;
  return nullptr;
}

// Removing an equal key first keeps one entry per descriptor and frees a place, so replacing an
// entry in a full cache evicts nothing else. For a new key in a full cache the front entry goes,
// which is the one stored longest ago: lookups don't move entries.
void LVMConcreteGroupViewModel::GroupImageCache::setImageForKey(std::shared_ptr<MXKImage> image,
                                                                std::shared_ptr<const MXKGroupAvatarDescriptor> key) {
  removeImageForKey(*key);
  if (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
  entries_.push_back({std::move(key), std::move(image)});
}

void LVMConcreteGroupViewModel::GroupImageCache::removeImageForKey(const MXKGroupAvatarDescriptor& key) {
  std::erase_if(entries_, [&](const Entry& entry) { return entry.key->isEqualToGroupAvatarDescriptor(&key); });
}

// Going from pairs A, B, C to B, D keeps B's view model, makes one for D and lets go of A's and
// C's. Comparison is by position, so a mere change of order also builds and announces a new list.
void LVMConcreteGroupViewModel::recomputeMemberViewModels() {
  const bool same =
      std::equal(memberViewModels_.begin(), memberViewModels_.end(), selected_.begin(), selected_.end(),
                 [](const std::shared_ptr<LVMClassMemberViewModel>& viewModel, const MXKClassMemberRef& member) {
                   return viewModel->studentDevicePairIdentifier()->stringValue() ==
                          member->studentDevicePairIdentifier()->stringValue();
                 });
  if (same) return;
  // A member that stays in the group keeps its view model, and the picture
  // and status that one has made already: a status group of a class that
  // locks gains or loses members by the hundred at once.
  std::unordered_map<std::string, std::shared_ptr<LVMClassMemberViewModel>> kept;
  for (const auto& viewModel : memberViewModels_)
    kept.emplace(viewModel->studentDevicePairIdentifier()->stringValue(), viewModel);
  MemberViewModels viewModels;
  viewModels.reserve(selected_.size());
  for (const auto& member : selected_) {
    if (auto found = kept.find(member->studentDevicePairIdentifier()->stringValue()); found != kept.end()) {
      // The reused view model is given the current member object, which may be a different one for
      // the same pair.
      found->second->updateWithClassMember(member);
      viewModels.push_back(std::move(found->second));
      // The pointer has just been moved out, so its entry must go, or a second lookup would find
      // null.
      kept.erase(found);
      continue;
    }
    viewModels.push_back(
        LVMConcreteClassMemberViewModel::initWithClassMemberCourseDaemonProxy(member, course_, nullptr));
  }
  setValueAnnouncing("classMemberViewModels", memberViewModels_, std::move(viewModels));
}

// MARK: - Newer values and deletion

bool LVMConcreteGroupViewModel::updateWithGroup(const GroupRef& group) {
  // Null is ignored and leaves the present group in place. The result tells the caller whether the
  // group or its name changed.
  if (!group) return false;
  bool replaced = false;
  if (!group_ || !group_->isDeeplyEqualToGroup(*group)) {
    replaceGroup(ownValueOf(group));
    replaced = true;
  }
  // Checked apart from the group because setGroupName can change the name on its own. If the group
  // is "Red" and the name was set to "Blue", an equal "Red" value doesn't replace the group, but
  // the name goes back to "Red" and the result is true.
  const std::string name = group->groupName().value_or("");
  if (name != groupName_) {
    setGroupName(name);
    return true;
  }
  return replaced;
}

// The completions are taken out of the field before they run, so one that calls
// deleteGroupWithCompletion can't alter the list being walked; deleted_ is already true and its
// completion runs at once. A second call announces nothing and finds no completions left over from
// the first.
void LVMConcreteGroupViewModel::didDelete() {
  if (!deleted_) setValueAnnouncing("deleted", deleted_, true);
  auto completions = std::move(deletionCompletions_);
  deletionCompletions_.clear();
  for (auto& completion : completions) completion();
}

void LVMConcreteGroupViewModel::deleteGroupWithCompletion(std::function<void()> completion) {
  if (deleted_) {
    if (completion) completion();
    return;
  }
  // Queued before the delegate is asked, so that a delegate that calls didDelete straight away
  // still runs it. Without a delegate the completion waits until didDelete is called.
  if (completion) deletionCompletions_.push_back(std::move(completion));
  if (auto delegate = delegate_.lock()) delegate->groupViewModelWantsDeletion(*this);
}

// MARK: - Editing

void LVMConcreteGroupViewModel::setGroupName(std::string name) {
  if (name != groupName_) setValueAnnouncing("groupName", groupName_, std::move(name));
}

// Leaves this view model's own name and members alone; the edited values go to the delegate, with
// duplicate members removed.
void LVMConcreteGroupViewModel::updateFromGroupEditorViewModel(const LVMGroupEditorViewModel& editor) {
  // Called for its assertion that the group is teacher-created; the result isn't needed.
  teacherCreatedGroup();
  if (auto delegate = delegate_.lock())
    delegate->groupEditorViewModelWantsSave(*this, editor.groupName(),
                                            lvm_distinctClassMembers(editor.selectedClassMembers()));
}

// This and the three updates below are requests: they change nothing here, and do nothing when the
// delegate is gone.
void LVMConcreteGroupViewModel::duplicateGroup() {
  if (auto delegate = delegate_.lock()) delegate->groupViewModelWantsDuplicate(*this);
}
void LVMConcreteGroupViewModel::updateGroupWithName(const std::string& name) {
  if (auto delegate = delegate_.lock()) delegate->groupViewModelWantsUpdateWithName(*this, name);
}
void LVMConcreteGroupViewModel::updateGroupWithDisplayRank(std::int64_t rank) {
  if (auto delegate = delegate_.lock()) delegate->groupViewModelWantsUpdateWithDisplayRank(*this, rank);
}
// Passes the members on as given, without the removal of duplicates that
// updateFromGroupEditorViewModel does.
void LVMConcreteGroupViewModel::updateGroupWithClassMembers(const Members& members) {
  if (auto delegate = delegate_.lock()) delegate->groupEditorViewModelWantsUpdateClassMembers(*this, members);
}

std::string LVMConcreteGroupViewModel::title() const {
  return LVMLocalizedString("Edit Group", "Title of the group editor");
}
std::string LVMConcreteGroupViewModel::finishButtonTitle() const {
  return LVMLocalizedString("Update", "Finish button of the group editor");
}
std::string LVMConcreteGroupViewModel::cancelButtonTitle() const {
  return LVMLocalizedString("Cancel", "Cancel button of the group editor");
}
std::string LVMConcreteGroupViewModel::deleteButtonTitle() const {
  return LVMLocalizedString("Delete", "Delete button of the group editor");
}

// Requires a group, as group_ is dereferenced. The copy shares provider and course and sets up its
// own observations; delegate, image size, dimming, deleted state and pending completions don't
// carry over.
std::shared_ptr<LVMConcreteGroupViewModel> LVMConcreteGroupViewModel::copy() const {
  return initWithStudentGroup(group_->copy(), provider_, course_);
}

const LVMObservableKeyTable& LVMConcreteGroupViewModel::observableKeys() {
  using Group = LVMConcreteGroupViewModel;
  // Built once and shared by all instances. The key names must match the strings given to
  // setValueAnnouncing, and the names in braces are the sources a computed key depends on, so a
  // getter that starts to read another field needs that field's key added here.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Group>()
          .key("studentGroup", &Group::studentGroup)
          .key("groupName", &Group::groupName)
          .key("groupImage", &Group::groupImage)
          .key("selectedClassMembers", &Group::selectedClassMembers)
          .key("classMemberViewModels", &Group::classMemberViewModels)
          .key("deleted", &Group::isDeleted)
          .key("dimmed", &Group::isDimmed)
          .key("imageSize",
               [](const Group& group) {
                 // The size goes out as an array of two numbers, width first: 40 by 30 becomes
                 // [40, 30].
                 return PFValue::array({PFValue(group.imageSize().width), PFValue(group.imageSize().height)});
               })
          .key("singleSelectionBasedGroup", &Group::isSingleSelectionBasedGroup)
          .key("groupCount", &Group::groupCount, {"selectedClassMembers"})
          .key("isFinishButtonEnabled", &Group::isFinishButtonEnabled, {"groupName", "selectedClassMembers"})
          .keyWhenDiffers("isValidDropDestination", &Group::isValidDropDestination,
                          {"selectedClassMembers", "@membersOnline"})
          // A newer value of the same group keeps its identifier and kind:
          // only a group set anew moves these.
          .keyWhenDiffers("groupIdentifier", &Group::groupIdentifier, {"studentGroup"})
          .keyWhenDiffers("isModifiable", &Group::isModifiable, {"studentGroup"})
          .keyWhenDiffers("isDefaultGroup", &Group::isDefaultGroup, {"studentGroup"})
          .keyWhenDiffers("isStatusGroup", &Group::isStatusGroup, {"studentGroup"})
          .keyWhenDiffers("isAppGroup", &Group::isAppGroup, {"studentGroup"})
          .keyWhenDiffers("isTeacherCreatedGroup", &Group::isTeacherCreatedGroup, {"studentGroup"})
          .keyWhenDiffers("appBundleIdentifier", &Group::appBundleIdentifier, {"studentGroup"})
          // The editor sheet's fixed texts and flags.
          .key("title", &Group::title)
          .key("finishButtonTitle", &Group::finishButtonTitle)
          .key("cancelButtonTitle", &Group::cancelButtonTitle)
          .key("deleteButtonTitle", &Group::deleteButtonTitle)
          .key("showsDeleteButton", &Group::showsDeleteButton)
          .key("isCancelButtonEnabled", &Group::isCancelButtonEnabled)
          .key("canRetry", &Group::canRetry)
          .done("LVMConcreteGroupViewModel");
  return table;
}

// The table is asked first; a key it doesn't know falls through to the base class.
PFValue LVMConcreteGroupViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

// Dependencies are declared in the table, so none are reported here; keys_ is told which key is
// about to be observed instead.
std::set<std::string> LVMConcreteGroupViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

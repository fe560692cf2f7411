/*
 * Follows the open class's groups and members and asks the image fault manager for a picture of
 * each member list that needs one. A group change is narrowed to teacher-created groups, whose
 * student identifiers are resolved to class members; a member change passes the whole class. Both
 * paths end in the same call. Construction empties the shared cache, and observing starts only
 * afterwards, so managers should be made through the static initializer.
 */
#include "LessonaryViewModelKit/members/groups/LVMShareTargetManager.h"

#include <map>

#include "LessonaryViewModelKit/members/groups/LVMGroupImageGenerator.h"
#include "LessonaryViewModelKit/members/images/LVMFaceholeImageCache.h"
#include "LessonaryViewModelKit/members/images/LVMShareTargetImageFaultManager.h"
#include "MentorixKit/catalog/MXKFileBackedGroupImageCache.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/core/collections/MXKArrayAdditions.h"
#include "platform/foundation/PFAssert.h"

std::shared_ptr<LVMShareTargetManager> LVMShareTargetManager::initWithClassSessionController(
    std::shared_ptr<MXKClassSessionController> controller) {
  auto manager = std::make_shared<LVMShareTargetManager>(std::move(controller));
  // Observing needs a weak reference to the manager, which exists only once a shared pointer owns
  // it; the constructor is too early.
  manager->startObserving();
  return manager;
}

LVMShareTargetManager::LVMShareTargetManager(std::shared_ptr<MXKClassSessionController> controller)
    : controller_(std::move(controller)),
      imageFaultManager_(std::make_shared<LVMShareTargetImageFaultManager>(
          MXKFileBackedGroupImageCache::sharedCache(), LVMFaceholeImageCache::sharedCache(),
          &LVMGroupImageGenerator::groupImageForShareTargetWithStudentImages)) {
  PF_PARAMETER_ASSERT(controller_);
  // Pictures of an earlier class (or of students since gone) are not offered.
  MXKFileBackedGroupImageCache::sharedCache().removeAllImages();
}

LVMShareTargetManager::~LVMShareTargetManager() {
  if (groupsObservation_) groupsObservation_->cancel();
  if (membersObservation_) membersObservation_->cancel();
}

void LVMShareTargetManager::startObserving() {
  // The manager owns both observations. A strong reference in their callbacks would form a cycle
  // and keep the destructor from ever cancelling them.
  std::weak_ptr<LVMShareTargetManager> weak = sharedAs<LVMShareTargetManager>();
  // The initial option runs each callback once on registration, which requests the first pictures
  // for the cache just emptied.
  const auto options = PFKeyValueObservingOptionNew | PFKeyValueObservingOptionInitial;
  groupsObservation_ = controller_->addObserver("groups", options, [weak](const PFKeyValueChange&) {
    if (auto self = weak.lock()) self->updateShareTargetImageStoreForStudentGroups(self->controller_->groups());
  });
  membersObservation_ = controller_->addObserver("classMembers", options, [weak](const PFKeyValueChange&) {
    if (auto self = weak.lock()) self->updateShareTargetImageStoreForClassMembers(self->controller_->classMembers());
  });
}

void LVMShareTargetManager::updateShareTargetImageStoreForStudentGroups(
    const std::vector<std::shared_ptr<MXKStudentGroup>>& groups) {
  for (const auto& group : groups) {
    // The cast yields null for other kinds of group, which are thereby skipped.
    if (auto teacherGroup = std::dynamic_pointer_cast<MXKTeacherCreatedGroup>(group))
      updateShareTargetImageStoreForTeacherCreatedGroup(*teacherGroup);
  }
}

void LVMShareTargetManager::updateShareTargetImageStoreForTeacherCreatedGroup(const MXKTeacherCreatedGroup& group) {
  // A later member with the same student replaces an earlier one.
  const auto byStudent = mxk_dictionaryUsingKeyGeneratorValueGenerator<std::string, std::shared_ptr<MXKClassMember>>(
      controller_->classMembers(),
      [](const std::shared_ptr<MXKClassMember>& member) { return member->studentIdentifier(); }, nullptr);
  std::vector<std::shared_ptr<MXKClassMember>> members;
  // Walking the group's identifiers, not the class, sets the order of the faces. With students 1
  // and 3 in the class, a group of 3, 1, 9 gives the members 3, 1; a group with nobody present
  // passes on an empty list.
  for (const auto& identifier : group.studentIdentifiers()) {
    if (auto found = byStudent.find(identifier); found != byStudent.end()) members.push_back(found->second);
  }
  updateShareTargetImageStoreForClassMembers(members);
}

void LVMShareTargetManager::updateShareTargetImageStoreForClassMembers(
    const std::vector<std::shared_ptr<MXKClassMember>>& members) {
  imageFaultManager_->faultShareTargetGroupImageForClassMembers(members);
}

std::shared_ptr<MXKClassMember> LVMShareTargetManager::classMemberForStudentIdentifier(
    const std::string& studentIdentifier) const {
  // The first match wins here, whereas the lookup table for group pictures keeps the last member
  // of a student.
  for (const auto& member : controller_->classMembers()) {
    if (member && member->studentIdentifier() == studentIdentifier) return member;
  }
  return nullptr;
}

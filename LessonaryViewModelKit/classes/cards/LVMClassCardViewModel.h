#pragma once
// What the classes list holds of each card: a course's card or the "new
// class" ghost card at the end. Observable keys "collectionEditing",
// "collectionReordering" and, on a course card, its fields. Main thread.

#include <memory>
#include <string>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class MXKCourseMascot;

class LVMOrderableClassCardViewModel : public PFObject, public PFObservable {
 public:
  virtual bool isNewClassGhostCard() const = 0;
  virtual const FWFControlGroupIdentifierRef& courseIdentifier() const = 0;
  virtual std::string name() const = 0;
  virtual std::string cardSubtitle() const = 0;
  virtual bool canBeStarted() const = 0;
  virtual bool isEditable() const = 0;

  bool isCollectionEditing() const { return collectionEditing_; }
  void setCollectionEditing(bool editing) {
    if (editing != collectionEditing_) setValueAnnouncing("collectionEditing", collectionEditing_, editing);
  }
  bool isCollectionReordering() const { return collectionReordering_; }
  void setCollectionReordering(bool reordering) {
    if (reordering != collectionReordering_) setValueAnnouncing("collectionReordering", collectionReordering_, reordering);
  }

 private:
  bool collectionEditing_ = false;
  bool collectionReordering_ = false;
};

using LVMOrderableClassCardViewModelRef = std::shared_ptr<LVMOrderableClassCardViewModel>;

// The "new class" card: never started, edited, moved or persisted. Its copy is itself.
class LVMGhostCardViewModel : public LVMOrderableClassCardViewModel {
 public:
  LVMGhostCardViewModel();
  bool isNewClassGhostCard() const override { return true; }
  const FWFControlGroupIdentifierRef& courseIdentifier() const override { return courseIdentifier_; }
  std::string name() const override { return ""; }
  std::string cardSubtitle() const override { return ""; }
  bool canBeStarted() const override { return false; }
  bool isEditable() const override { return false; }

 private:
  FWFControlGroupIdentifierRef courseIdentifier_;
};

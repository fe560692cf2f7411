#pragma once
// What the classes list holds of each card: a course's card or the "new
// class" ghost card at the end. Observable keys "collectionEditing",
// "collectionReordering" and, on a course card, its fields. Main thread.

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFValue.h"

class MXKColor;
class MXKCourseMascot;

class LVMOrderableClassCardViewModel : public PFObject, public PFObservable {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual bool isNewClassGhostCard() const = 0;
  virtual const FWFControlGroupIdentifierRef& courseIdentifier() const = 0;
  virtual std::string name() const = 0;
  virtual std::string cardSubtitle() const = 0;
  virtual bool canBeStarted() const = 0;
  virtual bool isEditable() const = 0;
  // What a view draws a card with, the ghost card's included.
  virtual bool canShowInfo() const = 0;
  virtual bool showsDeleteButton() const = 0;
  virtual bool showsEditButton() const = 0;
  virtual std::string courseDescription() const = 0;
  virtual std::shared_ptr<const MXKCourseMascot> mascot() const = 0;
  virtual std::string backgroundName() const = 0;
  virtual std::shared_ptr<MXKColor> backgroundColor() const = 0;
  virtual std::string loggingPrefix() const = 0;
  virtual bool isModifiable() const = 0;
  virtual bool isSubtitleModifiable() const = 0;
  virtual bool isBackgroundModifiable() const = 0;
  virtual bool isMascotModifiable() const = 0;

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

// The "new class" card: never started, edited, moved or persisted. Its copy
// is itself. It draws as a new class would: the default mascot and
// background, the class orange, no texts. Its values never change, so its
// only observable keys are the list's two.
class LVMGhostCardViewModel : public LVMOrderableClassCardViewModel {
 public:
  LVMGhostCardViewModel();
  bool isNewClassGhostCard() const override { return true; }
  const FWFControlGroupIdentifierRef& courseIdentifier() const override { return courseIdentifier_; }
  std::string name() const override { return ""; }
  std::string cardSubtitle() const override { return ""; }
  bool canBeStarted() const override { return false; }
  bool isEditable() const override { return false; }
  bool canShowInfo() const override { return false; }
  bool showsDeleteButton() const override { return false; }
  bool showsEditButton() const override { return false; }
  std::string courseDescription() const override { return ""; }
  std::shared_ptr<const MXKCourseMascot> mascot() const override;
  std::string backgroundName() const override;
  std::shared_ptr<MXKColor> backgroundColor() const override;
  std::string loggingPrefix() const override { return ""; }
  bool isModifiable() const override { return true; }
  bool isSubtitleModifiable() const override { return true; }
  bool isBackgroundModifiable() const override { return true; }
  bool isMascotModifiable() const override { return true; }
  // Misuse: a ghost card is never started, edited or deleted.
  [[noreturn]] void startClass();
  [[noreturn]] void editorViewModel();
  [[noreturn]] void deleteClass();

  // The list's drag and edit mode reach it as they reach every card; its
  // other values are fixed.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  FWFControlGroupIdentifierRef courseIdentifier_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

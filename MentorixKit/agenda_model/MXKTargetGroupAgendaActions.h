/*
 * Declares a base class that owns the target group and a macro that turns it into a concrete kind
 * with a mutable twin. Each kind's initWithDictionary calls the read template here, which checks
 * the dictionary and then calls the kind's protected constructor. Changes take one path only: the
 * twin's setTargetGroup calls the protected replaceTargetGroup, since the field itself is private.
 * The immutable kinds offer no public setter.
 */
#pragma once
// The six action kinds that carry nothing but the students they act on:
// connect (1), disconnect (2), lock (5), unlock (6), mute (7) and hide (8),
// each with its mutable twin. They share MXKTargetGroupAgendaAction for the
// property, its key "group" (the descriptor's dictionary), its archive key
// "targetGroup", equality and hash; the kinds differ only in their number and
// class names. Connect and disconnect are for classes the school directory
// manages.

#include <memory>
#include <string>

#include "MentorixKit/agenda_model/MXKAgendaAction.h"
#include "MentorixKit/agenda_model/MXKAgendaActionTargetGroupDescriptor.h"

// Not created directly: its constructors are protected and serve the kinds generated below. Code
// that handles any action of the family can read the group through this type without knowing the
// kind.
class MXKTargetGroupAgendaAction : public MXKAgendaAction {
 public:
  // May be empty only for an action decoded from an archive without one.
  const MXKAgendaActionTargetGroupDescriptorRef& targetGroup() const { return targetGroup_; }

  // The base class's dictionary with "group" set from the current descriptor, or removed when
  // there is none.
  PFValue::Dictionary dictionaryValue() const override;
  // Archives the descriptor as an object. Unrecognised dictionary keys are not carried over, so
  // they are lost in an archive round trip.
  void encodeWithCoder(PFCoder& coder) const override;
  // Compares what the base class compares, and then the descriptors by value and not by pointer.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

 protected:
  // Copies the descriptor, so the caller keeps its own.
  MXKTargetGroupAgendaAction(std::string identifier, const MXKAgendaActionTargetGroupDescriptorRef& targetGroup);
  // Used by read. It keeps the dictionary for later writing and takes the descriptor over without
  // copying it.
  MXKTargetGroupAgendaAction(PFValue::Dictionary dictionary, std::string identifier,
                             MXKAgendaActionTargetGroupDescriptorRef targetGroup);
  explicit MXKTargetGroupAgendaAction(PFCoder& coder);
  // The new action shares the descriptor of the old one until replaceTargetGroup gives either of
  // them another.
  MXKTargetGroupAgendaAction(const MXKTargetGroupAgendaAction& action);

  // Puts a copy in place of the current descriptor and never edits the old one, which copies of
  // this action may still share.
  void replaceTargetGroup(const MXKAgendaActionTargetGroupDescriptorRef& targetGroup);
  std::vector<std::pair<std::string, std::string>> descriptionProperties() const override;

  // The reader of every kind of the family: "group" must yield a
  // descriptor and "identifier" must be a string.
  template <class Kind>
  static std::shared_ptr<Kind> read(const PFValue::Dictionary& dictionary) {
    // The group is checked before the identifier, and either one failing gives null, so a caller
    // never sees a half-read action. A lock dictionary whose "group" is the text "ALL" instead of
    // a dictionary is refused here.
    auto group = MXKTargetGroupFromActionDictionary(dictionary);
    if (!group) return nullptr;
    auto* identifier = identifierInDictionary(dictionary);
    if (!identifier) return nullptr;
    // Uses new because the constructor is protected: each kind befriends this class, but that
    // friendship does not extend to std::make_shared. The dictionary and the identifier are copied
    // into the action, so it does not depend on the caller's dictionary afterwards.
    return std::shared_ptr<Kind>(new Kind(dictionary, *identifier, std::move(group)));
  }

 private:
  // Private so that even the kinds and their twins must go through replaceTargetGroup, which makes
  // the copy.
  MXKAgendaActionTargetGroupDescriptorRef targetGroup_;
};

// One kind of the family and its mutable twin.
#define MXK_DECLARE_TARGET_GROUP_AGENDA_ACTION(Kind, MutableKind, TypeNumber, ExclusiveToVSM)                 \
  class Kind : public MXKTargetGroupAgendaAction {                                                          \
   public:                                                                                                  \
    /* All students. */                                                                                     \
    explicit Kind(std::string identifier);                                                                  \
    Kind();                                                                                                 \
    Kind(std::string identifier, const MXKAgendaActionTargetGroupDescriptorRef& targetGroupDescriptor);    \
    /* Copy initialiser. */                                                                                 \
    explicit Kind(const Kind& action);                                                                      \
    explicit Kind(PFCoder& coder);                                                                          \
    static std::shared_ptr<Kind> initWithDictionary(const PFValue::Dictionary& dictionary);                 \
    std::uint64_t actionType() const override { return TypeNumber; }                                        \
    bool isExclusiveToVSM() const override { return ExclusiveToVSM; }                                      \
    std::shared_ptr<MXKAgendaAction> copy() const override;                                                 \
    std::shared_ptr<MXKAgendaAction> mutableCopy() const override;                                          \
                                                                                                            \
   protected:                                                                                               \
    friend class MXKTargetGroupAgendaAction;                                                                \
    Kind(PFValue::Dictionary dictionary, std::string identifier,                                           \
         MXKAgendaActionTargetGroupDescriptorRef targetGroup);                                              \
  };                                                                                                        \
  class MutableKind : public Kind {                                                                         \
   public:                                                                                                  \
    using Kind::Kind;                                                                                       \
    explicit MutableKind(const Kind& action) : Kind(action) {}                                              \
    explicit MutableKind(PFCoder& coder) : Kind(coder) {}                                                   \
    /* Stores a copy of the descriptor. */                                                                  \
    void setTargetGroup(const MXKAgendaActionTargetGroupDescriptorRef& targetGroup) {                      \
      replaceTargetGroup(targetGroup);                                                                      \
    }                                                                                                       \
  };

// The last argument is the answer of isExclusiveToVSM, true for connect and disconnect and false
// for the other four. The twin inherits both it and the type number. The macro writes out the
// twin's constructor from its kind because inherited constructors leave out the base's copy
// constructor, and mutableCopy needs it.
MXK_DECLARE_TARGET_GROUP_AGENDA_ACTION(MXKConnectAgendaAction, MXKMutableConnectAgendaAction,
                                       MXKAgendaActionTypeConnect, true)
MXK_DECLARE_TARGET_GROUP_AGENDA_ACTION(MXKDisconnectAgendaAction, MXKMutableDisconnectAgendaAction,
                                       MXKAgendaActionTypeDisconnect, true)
MXK_DECLARE_TARGET_GROUP_AGENDA_ACTION(MXKLockAgendaAction, MXKMutableLockAgendaAction, MXKAgendaActionTypeLock,
                                       false)
MXK_DECLARE_TARGET_GROUP_AGENDA_ACTION(MXKUnlockAgendaAction, MXKMutableUnlockAgendaAction,
                                       MXKAgendaActionTypeUnlock, false)
MXK_DECLARE_TARGET_GROUP_AGENDA_ACTION(MXKMuteAgendaAction, MXKMutableMuteAgendaAction, MXKAgendaActionTypeMute,
                                       false)
MXK_DECLARE_TARGET_GROUP_AGENDA_ACTION(MXKHideAgendaAction, MXKMutableHideAgendaAction, MXKAgendaActionTypeHide,
                                       false)

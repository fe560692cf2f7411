#pragma once
// One teacher action as a toolbar button, a menu entry or an agenda item
// holds it: its titles, image and flags, and what performing it means. That
// is one of four things: a storyboard flow the presenting layer shows, a
// selector (by name) the presenting layer handles, a ready request for the
// caller to perform, or a batch with one remote task per targeted member,
// made here and not started (the caller enqueues it).
//
// The batches go through a request performer (MXKRequestHandler). For a
// device request each member's request is wrapped in a pair request; a
// member that cannot take the action gets a task that fails at once (a
// remote member for Lock and Mute: error 47, with the reason as the pair
// request's custom error, so it is neither counted as sent nor retried), one
// already in the wanted state a task that succeeds at once. Main thread;
// the presenting layer changes the flags.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/client/MXKActionItemDelegate.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKRequestHandler.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskRequest.h"

// Which members an action targets, as its format over the member's
// properties and as a test of one member.
struct MXKActionTargetFilter {
  std::string format;
  std::function<bool(const MXKClassMember&)> evaluate;
  bool operator()(const MXKClassMember& member) const { return evaluate(member); }
};

class MXKActionItem : public PFObject {
 public:
  using Ref = std::shared_ptr<MXKActionItem>;
  using Members = std::vector<MXKClassMemberRef>;
  using Performer = std::shared_ptr<MXKRequestHandler>;

  MXKActionItem() = default;

  // Always YES.
  static bool mentorixSupportsHideApps() { return true; }

  // --- Generic makers: titles and image from the identifier's properties,
  // enabled and selectable; the identifier is the properties' (so an unknown
  // one reads "Unknown").
  static Ref itemWithIdentifier(std::string_view identifier);
  static Ref itemWithIdentifierIsDestructive(std::string_view identifier, bool destructive);
  // With the disclosure indicator on.
  static Ref itemWithIdentifierStoryBoardName(std::string_view identifier, std::string storyBoardName);
  // Full screen turns the disclosure indicator off.
  static Ref itemWithIdentifierStoryBoardNamePresentFullScreen(std::string_view identifier, std::string storyBoardName,
                                                              bool presentFullScreen);
  static Ref itemWithIdentifierRequest(std::string_view identifier, std::shared_ptr<KXTTaskRequest> request);
  static Ref itemWithIdentifierAction(std::string_view identifier, std::string action);

  // --- One factory per action.
  static Ref inviteStudentsItem();
  static Ref addStudentsItem();
  static Ref removeStudentsItem();
  static Ref assignItem();
  static Ref unassignItemWithCourseIdentifier(const FWFControlGroupIdentifierRef& courseIdentifier);
  static Ref hideAppsItemWithClassMembersRequestPerformer(const Members& members, const Performer& performer);
  static Ref openAppItem();
  static Ref openAppItemWithoutStoryboard();
  static Ref navigateItem();
  static Ref navigateItemWithoutStoryboard();
  static Ref lockItemWithMentorixNameClassMembersRequestPerformer(const std::optional<std::string>& mentorixName,
                                                                 const Members& members, const Performer& performer);
  static Ref unlockItem();
  static Ref unlockItemWithClassMembersRequestPerformer(const Members& members, const Performer& performer);
  static Ref logOutItemWithPrompt();
  static Ref logOutItemNoPrompt();
  static Ref beamcastItem();
  static Ref stopBeamcastItem();
  static Ref passwordItem();
  static Ref viewScreenItem();
  static Ref screensDisplayModeItem();
  static Ref studentImagesDisplayModeItem();
  static Ref muteItemWithClassMembersRequestPerformer(const Members& members, const Performer& performer);
  static Ref sharingItem();
  static Ref shareItem(std::shared_ptr<KXTBatchRemoteTaskOperation> operation);
  static Ref moreItem();
  static Ref selectItem();
  static Ref connectItemWithClassMembersRequestPerformer(const Members& members, const Performer& performer);
  static Ref disconnectItemWithClassMembersRequestPerformer(const Members& members, const Performer& performer);
  static Ref endClassItem();
  static Ref cancelItem();

  // The hide task of one member.
  static std::shared_ptr<KXTRemoteTaskOperation> hideOperationForClassMemberRequestPerformer(
      const MXKClassMember& member, const Performer& performer);
  // The item for an identifier, or nothing for one the dispatcher does not
  // make ("Unassign", "Share", "More", "Cancel", "DisplayMode", ...).
  static Ref itemWithIdentifierMentorixNameClassMembersRequestPerformer(std::string_view identifier,
                                                                       const std::optional<std::string>& mentorixName,
                                                                       const Members& members,
                                                                       const Performer& performer);
  // Which members an action targets: offline ones not authorizing for
  // "Connect", offline ones for "ResetPassword", else online ones not authorizing.
  static MXKActionTargetFilter targetFilterPredicateForActionIdentifier(std::string_view identifier);

  // --- Fields.
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string value) { identifier_ = std::move(value); }
  const std::string& buttonTitle() const { return buttonTitle_; }
  void setButtonTitle(std::string value) { buttonTitle_ = std::move(value); }
  const std::string& actionTitle() const { return actionTitle_; }
  void setActionTitle(std::string value) { actionTitle_ = std::move(value); }
  const std::shared_ptr<MXKImage>& image() const { return image_; }
  void setImage(std::shared_ptr<MXKImage> value) { image_ = std::move(value); }
  const std::shared_ptr<MXKImage>& smallImage() const { return smallImage_; }
  void setSmallImage(std::shared_ptr<MXKImage> value) { smallImage_ = std::move(value); }
  const std::shared_ptr<KXTBatchRemoteTaskOperation>& operation() const { return operation_; }
  void setOperation(std::shared_ptr<KXTBatchRemoteTaskOperation> value) { operation_ = std::move(value); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool value) { enabled_ = value; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool value) { hidden_ = value; }
  bool isSelected() const { return selected_; }
  void setSelected(bool value) { selected_ = value; }
  bool showsDisclosureIndicator() const { return showsDisclosureIndicator_; }
  void setShowsDisclosureIndicator(bool value) { showsDisclosureIndicator_ = value; }
  bool presentFullScreen() const { return presentFullScreen_; }
  void setPresentFullScreen(bool value) { presentFullScreen_ = value; }
  const std::optional<std::string>& storyBoardName() const { return storyBoardName_; }
  void setStoryBoardName(std::optional<std::string> value) { storyBoardName_ = std::move(value); }
  const std::shared_ptr<KXTTaskRequest>& request() const { return request_; }
  void setRequest(std::shared_ptr<KXTTaskRequest> value) { request_ = std::move(value); }
  // The selector's name, or nothing.
  const std::optional<std::string>& action() const { return action_; }
  void setAction(std::optional<std::string> value) { action_ = std::move(value); }
  bool isSelectable() const { return isSelectable_; }
  void setIsSelectable(bool value) { isSelectable_ = value; }
  bool isDestructive() const { return destructive_; }
  void setDestructive(bool value) { destructive_ = value; }
  std::shared_ptr<MXKActionItemDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MXKActionItemDelegate> value) { delegate_ = std::move(value); }

  // Tells the delegate.
  void select();
  // Items carry these as their action, so an item answers them itself: nothing happens.
  void addStudents() {}
  void showLogoutPrompt() {}
  void viewScreen() {}

  std::string description() const override;

 private:
  std::string identifier_, buttonTitle_, actionTitle_;
  std::shared_ptr<MXKImage> image_, smallImage_;
  std::shared_ptr<KXTBatchRemoteTaskOperation> operation_;
  bool enabled_ = false, hidden_ = false, selected_ = false, showsDisclosureIndicator_ = false;
  bool presentFullScreen_ = false;
  std::optional<std::string> storyBoardName_;
  std::shared_ptr<KXTTaskRequest> request_;
  std::optional<std::string> action_;
  bool isSelectable_ = false, destructive_ = false;
  std::weak_ptr<MXKActionItemDelegate> delegate_;
};

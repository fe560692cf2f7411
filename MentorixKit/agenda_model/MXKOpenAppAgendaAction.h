/*
 * Declares an immutable open-app action and a mutable subclass that adds setters for its fields.
 * The immutable class does the reading, writing, comparing and copying for both, and the subclass
 * reaches the protected fields directly. To change an action, take mutableCopy, use the setters,
 * then call copy for a fixed result.
 */
#pragma once
// Open one app on the students' devices (kind 3), optionally locking the
// devices into it. Keys: "applicationBundleIdentifier", "applicationName",
// "platform" (the device-platform number), "lockInApp" and "group".

#include <cstdint>
#include <memory>
#include <string>

#include "MentorixKit/agenda_model/MXKAgendaAction.h"
#include "MentorixKit/agenda_model/MXKAgendaActionTargetGroupDescriptor.h"

class MXKOpenAppAgendaAction : public MXKAgendaAction {
 public:
  MXKOpenAppAgendaAction();
  // No app, platform 0, not locked, all students.
  explicit MXKOpenAppAgendaAction(std::string identifier);
  // The platform number is stored as given, without a range check, and a null group is allowed.
  MXKOpenAppAgendaAction(std::string identifier, std::string applicationBundleIdentifier, std::string applicationName,
                         std::uint64_t platform, bool lockInApp,
                         const MXKAgendaActionTargetGroupDescriptorRef& targetGroupDescriptor);
  // Copy initialiser.
  explicit MXKOpenAppAgendaAction(const MXKOpenAppAgendaAction& action);
  explicit MXKOpenAppAgendaAction(PFCoder& coder);

  // Gives null if an entry is missing or unreadable. It creates the immutable type even when named
  // through the mutable class.
  static std::shared_ptr<MXKOpenAppAgendaAction> initWithDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const override;

  // The returned references stay valid only as long as the action does.
  const std::string& applicationBundleIdentifier() const { return applicationBundleIdentifier_; }
  const std::string& applicationName() const { return applicationName_; }
  std::uint64_t platform() const { return platform_; }
  bool lockInApp() const { return lockInApp_; }
  const MXKAgendaActionTargetGroupDescriptorRef& targetGroup() const { return targetGroup_; }

  std::uint64_t actionType() const override { return MXKAgendaActionTypeOpenApp; }
  std::shared_ptr<MXKAgendaAction> copy() const override;
  std::shared_ptr<MXKAgendaAction> mutableCopy() const override;

  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

 protected:
  std::vector<std::pair<std::string, std::string>> descriptionProperties() const override;
  MXKOpenAppAgendaAction(PFValue::Dictionary dictionary, std::string identifier);

  // These fields are written by the constructors, by initWithDictionary and by the mutable
  // subclass; a new one also needs a place in the copy constructor, both serialised forms, isEqual
  // and hash.
  std::string applicationBundleIdentifier_;
  std::string applicationName_;
  std::uint64_t platform_ = 0;
  bool lockInApp_ = false;
  MXKAgendaActionTargetGroupDescriptorRef targetGroup_;
};

class MXKMutableOpenAppAgendaAction : public MXKOpenAppAgendaAction {
 public:
  using MXKOpenAppAgendaAction::MXKOpenAppAgendaAction;
  // Lets mutableCopy build the mutable type from an immutable action, which the inherited
  // constructors do not allow.
  explicit MXKMutableOpenAppAgendaAction(const MXKOpenAppAgendaAction& action) : MXKOpenAppAgendaAction(action) {}
  explicit MXKMutableOpenAppAgendaAction(PFCoder& coder) : MXKOpenAppAgendaAction(coder) {}

  // The setters change one field and check nothing, so an empty identifier is accepted.
  void setApplicationBundleIdentifier(std::string identifier) { applicationBundleIdentifier_ = std::move(identifier); }
  void setApplicationName(std::string name) { applicationName_ = std::move(name); }
  void setPlatform(std::uint64_t platform) { platform_ = platform; }
  void setLockInApp(bool lockInApp) { lockInApp_ = lockInApp; }
  void setTargetGroup(const MXKAgendaActionTargetGroupDescriptorRef& targetGroup);
};

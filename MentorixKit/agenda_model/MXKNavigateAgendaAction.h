/*
 * Declares an immutable navigate action and a mutable subclass over the same data. The base type
 * offers read accessors and keeps its fields protected, and the subclass adds setters that write
 * those fields directly. Code that holds the immutable type calls mutableCopy, changes the result,
 * and calls copy to get a fixed action again. Serialising, comparing and hashing are written once,
 * in the immutable class.
 */
#pragma once
// Take the students to a place (kind 4): a web page ("URL"), or a place inside
// an app given as a path of progress contexts ("gradekitContextPath"),
// optionally locked into the app. "bookName" and "URL" are optional and
// left out when absent; text under "URL" that is not a URL reads as no URL.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaAction.h"
#include "MentorixKit/agenda_model/MXKAgendaActionTargetGroupDescriptor.h"
#include "platform/foundation/PFURL.h"

class MXKNavigateAgendaAction : public MXKAgendaAction {
 public:
  MXKNavigateAgendaAction();
  // Empty names, no book, no URL, empty lists, not locked, all students.
  explicit MXKNavigateAgendaAction(std::string identifier);
  // The group may be null, which means no target group at all; that differs from the default
  // descriptor the identifier constructor supplies.
  MXKNavigateAgendaAction(std::string identifier, std::string itemName, std::optional<std::string> bookName,
                          std::string applicationName, std::optional<PFURL> URL,
                          std::vector<std::string> gradekitContextPath, bool lockInApp,
                          std::vector<std::string> handlingBundleIdentifiers,
                          const MXKAgendaActionTargetGroupDescriptorRef& targetGroupDescriptor);
  // Copy initialiser.
  explicit MXKNavigateAgendaAction(const MXKNavigateAgendaAction& action);
  explicit MXKNavigateAgendaAction(PFCoder& coder);

  // Returns null when a required entry cannot be read. Called through the mutable class it still
  // builds the immutable type, so use mutableCopy on the result to edit it.
  static std::shared_ptr<MXKNavigateAgendaAction> initWithDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const override;

  // The accessors that return references point into the action: they are valid only while it
  // lives, and on a mutable action they show later changes by the setters.
  const std::string& itemName() const { return itemName_; }
  const std::optional<std::string>& bookName() const { return bookName_; }
  const std::string& applicationName() const { return applicationName_; }
  const std::optional<PFURL>& URL() const { return URL_; }
  const std::vector<std::string>& gradekitContextPath() const { return gradekitContextPath_; }
  bool lockInApp() const { return lockInApp_; }
  const std::vector<std::string>& handlingBundleIdentifiers() const { return handlingBundleIdentifiers_; }
  const MXKAgendaActionTargetGroupDescriptorRef& targetGroup() const { return targetGroup_; }

  // Not overridden by the mutable subclass, so both types report the same kind.
  std::uint64_t actionType() const override { return MXKAgendaActionTypeNavigate; }
  std::shared_ptr<MXKAgendaAction> copy() const override;
  std::shared_ptr<MXKAgendaAction> mutableCopy() const override;

  void encodeWithCoder(PFCoder& coder) const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

 protected:
  std::vector<std::pair<std::string, std::string>> descriptionProperties() const override;
  MXKNavigateAgendaAction(PFValue::Dictionary dictionary, std::string identifier);

  // Protected so that the mutable subclass can assign the fields; other code reads them through
  // the accessors.
  std::string itemName_;
  std::optional<std::string> bookName_;
  std::string applicationName_;
  std::optional<PFURL> URL_;
  std::vector<std::string> gradekitContextPath_;
  bool lockInApp_ = false;
  std::vector<std::string> handlingBundleIdentifiers_;
  // May be null; code that uses it has to test first, as dictionaryValue does.
  MXKAgendaActionTargetGroupDescriptorRef targetGroup_;
};

class MXKMutableNavigateAgendaAction : public MXKNavigateAgendaAction {
 public:
  using MXKNavigateAgendaAction::MXKNavigateAgendaAction;
  // Needed beside the inherited constructors, because a base copy constructor brought in by using
  // cannot build the derived type from a base object. mutableCopy depends on it.
  explicit MXKMutableNavigateAgendaAction(const MXKNavigateAgendaAction& action) : MXKNavigateAgendaAction(action) {}
  explicit MXKMutableNavigateAgendaAction(PFCoder& coder) : MXKNavigateAgendaAction(coder) {}

  void setItemName(std::string name) { itemName_ = std::move(name); }
  // Passing std::nullopt removes the book, and dictionaryValue then leaves the key out; an empty
  // string is kept as a present but empty name.
  void setBookName(std::optional<std::string> name) { bookName_ = std::move(name); }
  void setApplicationName(std::string name) { applicationName_ = std::move(name); }
  void setURL(std::optional<PFURL> URL) { URL_ = std::move(URL); }
  void setGradekitContextPath(std::vector<std::string> path) { gradekitContextPath_ = std::move(path); }
  void setLockInApp(bool lockInApp) { lockInApp_ = lockInApp; }
  void setHandlingBundleIdentifiers(std::vector<std::string> identifiers) {
    handlingBundleIdentifiers_ = std::move(identifiers);
  }
  void setTargetGroup(const MXKAgendaActionTargetGroupDescriptorRef& targetGroup);
};

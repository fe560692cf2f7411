#pragma once
// The changes asked of one directory class. Empty fields and empty sets
// leave that part of the class as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMUser.h"

class LSKVSMCourseUpdateProperties : public PFObject {
 public:
  LSKVSMCourseUpdateProperties() = default;

  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> name) { name_ = std::move(name); }
  const std::optional<std::uint64_t>& color() const { return color_; }
  void setColor(std::optional<std::uint64_t> color) { color_ = color; }
  const std::optional<std::uint64_t>& mascot() const { return mascot_; }
  void setMascot(std::optional<std::uint64_t> mascot) { mascot_ = mascot; }

  // Sets of users: a setter keeps the first user of each identifier and drops
  // empty pointers, so each set names a person once.
  const std::vector<LSKVSMUserRef>& usersToAdd() const { return usersToAdd_; }
  void setUsersToAdd(std::vector<LSKVSMUserRef> users);
  const std::vector<LSKVSMUserRef>& usersToRemove() const { return usersToRemove_; }
  void setUsersToRemove(std::vector<LSKVSMUserRef> users);
  const std::vector<LSKVSMUserRef>& trustedUsersToAdd() const { return trustedUsersToAdd_; }
  void setTrustedUsersToAdd(std::vector<LSKVSMUserRef> users);
  const std::vector<LSKVSMUserRef>& trustedUsersToRemove() const { return trustedUsersToRemove_; }
  void setTrustedUsersToRemove(std::vector<LSKVSMUserRef> users);

  std::string description() const override;

 private:
  std::optional<std::string> name_;
  std::optional<std::uint64_t> color_;
  std::optional<std::uint64_t> mascot_;
  std::vector<LSKVSMUserRef> usersToAdd_;
  std::vector<LSKVSMUserRef> usersToRemove_;
  std::vector<LSKVSMUserRef> trustedUsersToAdd_;
  std::vector<LSKVSMUserRef> trustedUsersToRemove_;
};

using LSKVSMCourseUpdatePropertiesRef = std::shared_ptr<LSKVSMCourseUpdateProperties>;

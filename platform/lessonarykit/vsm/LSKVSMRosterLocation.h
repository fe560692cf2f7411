/*
 * Holds one site's fields as given at construction, answers the location interface from them and
 * adds the manage permission. Two sites are equal only when identifier, name and permission all
 * agree, so a changed permission alone makes a site count as different.
 */
#pragma once
// A site as the school's roster file lists it.

#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMLocation.h"

class LSKVSMRosterLocation : public PFObject, public LSKVSMLocation {
 public:
  LSKVSMRosterLocation(std::string identifier, std::string name, bool canManage)
      : identifier_(std::move(identifier)), name_(std::move(name)), canManage_(canManage) {}

  std::string name() const override { return name_; }
  std::string identifier() const override { return identifier_; }
  // Whether the signed-in teacher may make and change classes here.
  bool canManage() const { return canManage_; }

  bool isEqual(const PFObject& other) const override {
    auto* o = dynamic_cast<const LSKVSMRosterLocation*>(&other);
    return o && identifier_ == o->identifier_ && name_ == o->name_ && canManage_ == o->canManage_;
  }
  // The identifier alone is enough for the hash: equal sites share it, and sites that differ only
  // in name or permission merely collide.
  std::size_t hash() const override { return std::hash<std::string>()(identifier_); }
  std::string description() const override { return "<" + className() + ": " + identifier_ + " " + name_ + ">"; }

 private:
  std::string identifier_;
  std::string name_;
  bool canManage_;
};

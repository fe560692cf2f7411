/*
 * Carries the school's name and UUID, fixed at construction, behind the organization interface;
 * equality needs both to match.
 */
#pragma once
// The school as the roster file names it.

#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMOrganization.h"

class LSKVSMRosterOrganization : public PFObject, public LSKVSMOrganization {
 public:
  LSKVSMRosterOrganization(std::string name, PFUUID uuid) : name_(std::move(name)), uuid_(uuid) {}

  std::string name() const override { return name_; }
  PFUUID UUID() const override { return uuid_; }

  bool isEqual(const PFObject& other) const override {
    auto* o = dynamic_cast<const LSKVSMRosterOrganization*>(&other);
    return o && name_ == o->name_ && uuid_ == o->uuid_;
  }
  // Only the UUID feeds the hash, so a renamed school keeps its hash but compares unequal to its
  // former self.
  std::size_t hash() const override { return uuid_.hash(); }
  std::string description() const override {
    return "<" + className() + ": " + name_ + " " + uuid_.UUIDString() + ">";
  }

 private:
  std::string name_;
  PFUUID uuid_;
};

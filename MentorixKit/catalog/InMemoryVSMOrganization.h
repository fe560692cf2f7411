#pragma once
// The school of the in-memory directory. Its name is always the class name.
// Equal (exactly this class only) by name and UUID.

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/vsm/LSKVSMOrganization.h"

class InMemoryVSMOrganization : public PFObject, public LSKVSMOrganization {
 public:
  InMemoryVSMOrganization() : UUID_(PFUUID::UUID()) {}
  explicit InMemoryVSMOrganization(const PFUUID& uuid) : UUID_(uuid) {}

  std::string name() const override { return "InMemoryVSMOrganization"; }
  PFUUID UUID() const override { return UUID_; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  PFUUID UUID_;
};

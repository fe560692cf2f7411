#pragma once
// A class as the school directory keeps it: immutable; an edit makes a new
// roster with new course values.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/vsm/LSKVSMLocation.h"
#include "platform/lessonarykit/vsm/LSKVSMUser.h"

class LSKVSMCourse : public PFObject {
 public:
  struct Fields {
    std::string identifier;
    std::string name;
    std::uint64_t color = 0;   // colour type number
    std::uint64_t mascot = 0;  // mascot type number
    bool editable = true;
    LSKVSMLocationRef location;          // may be empty
    std::vector<LSKVSMUserRef> users;         // the class's teachers, in roster order
    std::vector<LSKVSMUserRef> trustedUsers;  // the class's students, in roster order
    // The teacher identity the directory issued for the class; empty when
    // the directory has none for it.
    LSKIdentityRef identity;
  };

  explicit LSKVSMCourse(Fields fields) : f_(std::move(fields)) {}

  const std::string& identifier() const { return f_.identifier; }
  const std::string& name() const { return f_.name; }
  std::uint64_t color() const { return f_.color; }
  std::uint64_t mascot() const { return f_.mascot; }
  bool isEditable() const { return f_.editable; }
  const LSKVSMLocationRef& location() const { return f_.location; }
  const std::vector<LSKVSMUserRef>& users() const { return f_.users; }
  const std::vector<LSKVSMUserRef>& trustedUsers() const { return f_.trustedUsers; }
  const LSKIdentityRef& identity() const { return f_.identity; }

  std::string description() const override;

 private:
  Fields f_;
};

using LSKVSMCourseRef = std::shared_ptr<LSKVSMCourse>;

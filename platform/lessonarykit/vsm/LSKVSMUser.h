#pragma once
// A person of the school directory: a teacher or a student.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/lessonarykit/vsm/LSKVSMNameComponents.h"

class LSKVSMUser {
 public:
  virtual ~LSKVSMUser() = default;

  // The directory's identifier of the person, unique within the directory.
  virtual std::string identifier() const = 0;
  virtual std::shared_ptr<const LSKVSMNameComponents> nameComponents() const = 0;
  // The person's directory account name; nothing when the directory has none.
  virtual std::optional<std::string> vorelID() const = 0;
  // The person's device certificates (DER), which a class trusts for them.
  // Directories that keep none answer an empty list.
  virtual std::vector<PFData> certificates() const { return {}; }
};

using LSKVSMUserRef = std::shared_ptr<LSKVSMUser>;

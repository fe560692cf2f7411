#pragma once
// The school that a roster belongs to.

#include <memory>
#include <string>

#include "platform/foundation/PFUUID.h"

class LSKVSMOrganization {
 public:
  virtual ~LSKVSMOrganization() = default;

  virtual std::string name() const = 0;
  virtual PFUUID UUID() const = 0;
};

using LSKVSMOrganizationRef = std::shared_ptr<LSKVSMOrganization>;

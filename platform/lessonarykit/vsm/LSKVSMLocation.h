#pragma once
// A site of the school (a campus, a building) that classes belong to.

#include <memory>
#include <string>

class LSKVSMLocation {
 public:
  virtual ~LSKVSMLocation() = default;

  virtual std::string name() const = 0;
  virtual std::string identifier() const = 0;
};

using LSKVSMLocationRef = std::shared_ptr<LSKVSMLocation>;

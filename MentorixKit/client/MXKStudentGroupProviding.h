#pragma once
// Whatever hands out the groups of one class.

#include <memory>
#include <vector>

#include "MentorixKit/catalog/MXKStudentGroup.h"

class MXKStudentGroupProviding {
 public:
  virtual ~MXKStudentGroupProviding() = default;
  virtual std::vector<std::shared_ptr<MXKStudentGroup>> groups() const = 0;
};

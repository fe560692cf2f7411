#pragma once
// The sites of the school that the teacher may manage.

#include <memory>
#include <vector>

class MXKLocation;

class MXKLocationProviding {
 public:
  virtual ~MXKLocationProviding() = default;
  virtual std::vector<std::shared_ptr<MXKLocation>> locations() const = 0;
};

using MXKLocationProvidingRef = std::shared_ptr<MXKLocationProviding>;

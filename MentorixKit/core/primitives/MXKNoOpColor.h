#pragma once
// A colour that only remembers how it was asked for. Equal by name.

#include <memory>
#include <string>

#include "MentorixKit/core/primitives/MXKColor.h"
#include "platform/foundation/PFColor.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpColor : public PFObject, public MXKColor {
 public:
  explicit MXKNoOpColor(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  // Always opaque black.
  std::shared_ptr<PFColor> CGColor() override { return PFColor::black(); }
  // A colour named "<name>, <description>".
  std::shared_ptr<MXKNoOpColor> transformedColorWithTransformationDescription(const std::string& description) const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::string name_;
};

/*
 * Name and size are set at construction and have no setters, so a shared font keeps its hash while
 * it sits in a container.
 */
#pragma once
// A font that only remembers its name and size. Equal by both.

#include <string>

#include "MentorixKit/core/primitives/MXKFont.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpFont : public PFObject, public MXKFont {
 public:
  MXKNoOpFont(std::string name, double size) : name_(std::move(name)), size_(size) {}

  const std::string& name() const { return name_; }
  double size() const { return size_; }
  // Text takes up no width, whatever its length or the font size.
  double widthOfString(const std::string&) override { return 0.0; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::string name_;
  double size_;
};

#pragma once
// A screen: one active display as the toolkit sees it. Its device
// description holds the display's identifier under "NSScreenNumber".

#include <memory>
#include <string>
#include <vector>

#include "platform/deskframe/DFDisplayServices.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class DFScreen : public PFObject {
 public:
  DFScreen(DFDisplayID display, PFRect frame, std::string name)
      : display_(display), frame_(frame), name_(std::move(name)) {}

  // The active displays of the current display services, main display first.
  static std::vector<std::shared_ptr<DFScreen>> screens();

  PFRect frame() const { return frame_; }
  const std::string& localizedName() const { return name_; }
  PFValue::Dictionary deviceDescription() const;
  DFDisplayID displayIdentifier() const { return display_; }

  // Same display, same frame.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override { return display_; }

 private:
  DFDisplayID display_;
  PFRect frame_;
  std::string name_;
};

using DFScreenRef = std::shared_ptr<DFScreen>;

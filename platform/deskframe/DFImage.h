#pragma once
// An image of the toolkit: pixels (PFImage), a name, whether it is a
// template (drawn as a mask in its tint), and its accessibility text. A
// system symbol is the one registered under its name, else the desktop icon
// theme's picture of it (LSKSystemSymbols); the app's named images are the
// ones registered (the app registers its resources, tests their own).

#include <memory>
#include <optional>
#include <string>

#include "platform/deskframe/DFGraphics.h"
#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFImage.h"
#include "platform/foundation/PFObject.h"

class DFImage : public PFObject {
 public:
  DFImage(std::shared_ptr<const PFImage> pixels, std::string name) : pixels_(std::move(pixels)), name_(std::move(name)) {}

  // A new image object each time (so its flags are the caller's), or nothing.
  static std::shared_ptr<DFImage> systemSymbolImageNamed(const std::string& name,
                                                         std::optional<std::string> accessibilityDescription);
  static std::shared_ptr<DFImage> imageNamed(const std::string& name);
  static void registerSystemSymbol(const std::string& name, std::shared_ptr<const PFImage> pixels);
  static void registerNamedImage(const std::string& name, std::shared_ptr<const PFImage> pixels);
  static void removeRegisteredImages();

  const std::shared_ptr<const PFImage>& pixels() const { return pixels_; }
  const std::string& name() const { return name_; }
  PFSize size() const;
  bool isTemplate() const { return template_; }
  void setTemplate(bool value) { template_ = value; }
  const std::optional<std::string>& accessibilityDescription() const { return accessibilityDescription_; }
  void setAccessibilityDescription(std::optional<std::string> text) { accessibilityDescription_ = std::move(text); }

 private:
  std::shared_ptr<const PFImage> pixels_;
  std::string name_;
  bool template_ = false;
  std::optional<std::string> accessibilityDescription_;
};

using DFImageRef = std::shared_ptr<DFImage>;

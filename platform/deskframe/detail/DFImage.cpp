/*
 * Looks up images by name in two process-wide tables, one for symbols and one for named images.
 * Each successful lookup makes a new DFImage around the shared pixels, so the template flag and
 * description set for one caller don't reach another. A missing name gives null.
 */
#include "platform/deskframe/DFImage.h"

#include <map>

#include "platform/lessonarykit/desktop/LSKSystemSymbols.h"

namespace {
struct Registry {
  std::map<std::string, std::shared_ptr<const PFImage>> symbols;
  std::map<std::string, std::shared_ptr<const PFImage>> named;
};
Registry& registry() {
  static Registry instance;
  return instance;
}

std::shared_ptr<DFImage> imageFrom(const std::map<std::string, std::shared_ptr<const PFImage>>& table,
                                   const std::string& name) {
  auto found = table.find(name);
  if (found == table.end()) return nullptr;
  return std::make_shared<DFImage>(found->second, name);
}
}  // namespace

std::shared_ptr<DFImage> DFImage::systemSymbolImageNamed(const std::string& name,
                                                         std::optional<std::string> accessibilityDescription) {
  auto image = imageFrom(registry().symbols, name);
  if (!image) {
    // A registered symbol wins over the LSKSystemSymbols picture of the same name, which is asked
    // for only when the table has none.
    if (auto picture = LSKSystemSymbols::pictureOfSymbol(name)) image = std::make_shared<DFImage>(picture, name);
  }
  if (image) {
    // Template images are drawn as a mask in a tint, so a symbol's own colours don't show.
    image->setTemplate(true);
    image->setAccessibilityDescription(std::move(accessibilityDescription));
  }
  return image;
}

std::shared_ptr<DFImage> DFImage::imageNamed(const std::string& name) { return imageFrom(registry().named, name); }

void DFImage::registerSystemSymbol(const std::string& name, std::shared_ptr<const PFImage> pixels) {
  registry().symbols[name] = std::move(pixels);
}

void DFImage::registerNamedImage(const std::string& name, std::shared_ptr<const PFImage> pixels) {
  registry().named[name] = std::move(pixels);
}

void DFImage::removeRegisteredImages() { registry() = Registry{}; }

PFSize DFImage::size() const {
  // An image without pixels measures zero by zero.
  if (!pixels_) return {};
  return {static_cast<double>(pixels_->width()), static_cast<double>(pixels_->height())};
}

/*
 * Fetches the two placeholder silhouettes by name from the image primitives that are installed at
 * the time of the call.
 */
#include "MentorixKit/catalog/MXKTemplateImageProvider.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKImagePrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"

namespace {
std::shared_ptr<MXKImage> templateImageNamed(const char* name) {
  // The primitives are looked up on each call and no image is kept here; a missing link in the
  // chain gives null.
  auto ui = MXK::P()->UI();
  auto images = ui ? ui->image() : nullptr;
  return images ? images->templateImageNamed(name) : nullptr;
}
}  // namespace

std::shared_ptr<MXKTemplateImageProvider> MXKTemplateImageProvider::sharedProvider() {
  return std::make_shared<MXKTemplateImageProvider>();
}

std::shared_ptr<MXKImage> MXKTemplateImageProvider::userSilhouette() const {
  return templateImageNamed("MXKUserSilhouette");
}

std::shared_ptr<MXKImage> MXKTemplateImageProvider::groupSilhouette() const {
  return templateImageNamed("MXKGroupSilhouette");
}

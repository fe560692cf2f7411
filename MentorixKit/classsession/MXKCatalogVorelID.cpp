/*
 * Narrows the controller's ID provider to the directory kind and reads its account; a null
 * controller, another kind of provider and an empty account all come back as nothing.
 */
#include "MentorixKit/classsession/MXKCatalogVorelID.h"

#include <memory>

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogController.h"

std::optional<std::string> mxk_mentorixVorelIDOfCatalogController(const MXKCourseCatalogController* controller) {
  if (!controller) return std::nullopt;
  auto directory = std::dynamic_pointer_cast<MXKVSMCourseCatalogController>(controller->VSMVorelIDProvider());
  if (!directory) return std::nullopt;
  auto vorelID = directory->vorelID();
  if (vorelID && vorelID->empty()) return std::nullopt;
  return vorelID;
}

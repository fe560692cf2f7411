#pragma once
// The teacher's relay account: the directory account of the catalog
// controller's directory source, or nothing outside directory mode.

#include <optional>
#include <string>

class MXKCourseCatalogController;

std::optional<std::string> mxk_mentorixVorelIDOfCatalogController(const MXKCourseCatalogController* controller);

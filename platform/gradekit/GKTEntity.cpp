/*
 * Maps entities to class names and back; a name must match exactly, including its case.
 */
#include "platform/gradekit/GKTEntity.h"

std::string GKTEntityName(GKTEntity entity) {
  switch (entity) {
    case GKTEntity::Context: return "GKTContext";
  }
  return {};
}

std::optional<GKTEntity> GKTEntityNamed(std::string_view name) {
  if (name == "GKTContext") return GKTEntity::Context;
  return std::nullopt;
}

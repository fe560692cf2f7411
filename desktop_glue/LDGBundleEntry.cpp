// What the desktop app finds in the loaded bundle (LDXFacadeEntryName).

#include "desktop_glue/LDGConcreteFacade.h"

extern "C" __attribute__((visibility("default"))) void LDGMakeFacade(std::shared_ptr<LDXFacade>* facade) {
  if (facade) *facade = std::make_shared<LDGConcreteFacade>();
}

// The casting receivers a device reports are outside bytes: a property list
// read as the device's "availableBeamcastRoutes" value, each route listed as
// the menus list it and named in the code prompt, and read as the device's
// active route. Each must read or be skipped, never crash.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "LessonaryViewModelKit/session/casting/LVMBeamcastActionViewModel.h"
#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteBrowsers.h"
#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteViewModels.h"
#include "platform/foundation/PFPropertyList.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("LESSONARY_LOG_LEVEL", "fault", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto value = PFPropertyList::propertyListWithData(std::string_view(reinterpret_cast<const char*>(bytes), size));
  if (!value.ok()) return 0;
  const auto routes = lvm_beamcastRoutesFromPropertyValue(value.value());
  const auto listed = lvm_mirroringRoutesSortedByName(routes);
  if (listed.size() > routes.size() || !lvm_isSameRouteSet(routes, routes)) std::abort();
  for (const auto& route : listed) {
    if (!route->supportsMirroring()) std::abort();
    auto viewModel = std::make_shared<LVMConcreteBeamcastRouteViewModel>(route);
    LVMConcreteBeamcastPasswordAlertViewModel prompt(viewModel, [](const auto&, bool) {});
    if (prompt.title().empty() || prompt.subtitle().empty()) std::abort();
  }
  if (const auto* dictionary = value.value().dictionaryValue()) (void)MXKBeamcastRoute(*dictionary).description();
  return 0;
}

#pragma once
// The place a navigate action sends the students to: the apps that open it,
// its web address or context path, and the names it is shown by. The
// navigate menus make it from a chosen leaf; an existing action gives it
// back (LVMAgendaActionViewModel::navigableAppMetadataFor).

#include <optional>
#include <string>
#include <vector>

#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "platform/foundation/PFURL.h"

struct LVMNavigableAppMetadata {
  std::vector<std::string> handlingBundleIDs;
  std::optional<PFURL> url;
  std::optional<std::vector<std::string>> gradekitContextPath;
  std::string appName;
  std::string itemName;
  std::optional<std::string> bookName;
  MXKApplicationRef app;
};

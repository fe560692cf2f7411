#pragma once
// What an action aims at, carried between the menus, the rows and the
// builder of an action slot: the app of an open-app action here, the place
// of a navigate action and the files of a share action beside their menus.

#include <cstdint>
#include <memory>
#include <string>

#include "LessonaryViewModelKit/agenda_actions/navigation/LVMNavigableAppMetadata.h"
#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareActionAssetMetadata.h"

class MXKApplication;

struct LVMOpenAppMetadata {
  std::string name;
  std::string bundleId;
  // The installed app, when one is known.
  std::shared_ptr<MXKApplication> app;
  // 1 Slatex, 2 Deskon.
  std::uint64_t platform = 0;
};

/*
 * Picks the display name for an agenda action by looking the app up through the whiteboard's
 * application provider, and uses the name stored in the action when the lookup finds nothing.
 */
#include "LessonaryViewModelKit/agenda_actions/actions/MXKAgendaActionLVMAdditions.h"

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/agenda_model/MXKNavigateAgendaAction.h"
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"
#include "MentorixKit/client/MXKAgendaApplicationProvider.h"

std::string lvm_resolvedAppFavoredName(const MXKOpenAppAgendaAction& action) {
  auto app = LVM::WB()->agendaApplicationProvider()->applicationForPlatform(action.applicationBundleIdentifier(),
                                                                            action.platform());
  return app ? app->name() : action.applicationName();
}

std::shared_ptr<MXKApplication> lvm_application(const MXKNavigateAgendaAction& action) {
  const auto provider = LVM::WB()->agendaApplicationProvider();
  const bool desktop = lvm_isDeskonKestrix();
  // The outer loop is over identifiers, so the first identifier found on either platform beats a
  // later one on the preferred platform. Desktop builds try platform 2 then 1, others 1 then 2.
  for (const auto& identifier : action.handlingBundleIdentifiers())
    for (std::uint64_t platform : {desktop ? 2u : 1u, desktop ? 1u : 2u})
      if (auto app = provider->applicationForPlatform(identifier, platform)) return app;
  return nullptr;
}

std::string lvm_appOrBookName(const MXKNavigateAgendaAction& action) {
  // An item and a book both named "Dunes" give the app's name instead.
  if (action.bookName() && *action.bookName() != action.itemName()) return *action.bookName();
  if (auto app = lvm_application(action)) return app->name();
  return action.applicationName();
}

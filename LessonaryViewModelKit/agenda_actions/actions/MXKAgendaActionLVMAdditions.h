#pragma once
// The app names of open-app and navigate actions, resolved from the apps
// known to be installed, for the live agenda's titles and images.

#include <memory>
#include <string>

class MXKApplication;
class MXKNavigateAgendaAction;
class MXKOpenAppAgendaAction;

// The installed app's name on the action's own platform, else the stored name.
std::string lvm_resolvedAppFavoredName(const MXKOpenAppAgendaAction& action);
// The first app found for the handling identifiers, in order, each tried on
// this build's own platform first.
std::shared_ptr<MXKApplication> lvm_application(const MXKNavigateAgendaAction& action);
// The book's name when it differs from the item's, else the app's name, else
// the stored name.
std::string lvm_appOrBookName(const MXKNavigateAgendaAction& action);

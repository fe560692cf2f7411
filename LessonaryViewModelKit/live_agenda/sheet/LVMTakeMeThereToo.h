#pragma once
// Take me there too: the teacher's own computer performs a navigate or
// open-app action of the agenda through the local student daemon, in the
// background; a failure is only logged. Only links that a browser or the
// books app opens are followed: an agenda document is outside input, and a
// link to a local file or a custom scheme would have this computer open
// whatever the document names.

#include <memory>

class KXTTaskRequest;
class MXKAgendaAction;

// Whether this computer may perform the request: anything but an open-URL
// request, and those only for http, https and books links.
bool lvm_takeMeThereTooAllows(const KXTTaskRequest& request);
void lvm_takeMeThereToo(const MXKAgendaAction& action);

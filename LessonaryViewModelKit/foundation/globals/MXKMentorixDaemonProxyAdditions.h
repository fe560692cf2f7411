#pragma once
// What the view-model library adds to the model library's daemon proxy and to URLs.
// The registry's daemon proxy is made for the app's bundle.

#include <memory>

#include "platform/foundation/PFURL.h"

class MXKMentorixDaemonProxy;

// The URL itself: an app on this platform is never moved to a randomised
// read-only place before it runs.
PFURL lvm_untranslocatedURL(const PFURL& url);

// Logs the bundle's original and untranslocated paths, then makes a proxy to
// the teacher daemon for the untranslocated bundle URL.
std::shared_ptr<MXKMentorixDaemonProxy> lvm_daemonProxyWithTranslocatedURL(const PFURL& bundleURL);

/*
 * Makes the daemon proxy for an app bundle after logging its path before and after
 * lvm_untranslocatedURL; as that function returns its argument unchanged, both logged paths are
 * equal and the proxy gets the given URL.
 */
#include "LessonaryViewModelKit/foundation/globals/MXKMentorixDaemonProxyAdditions.h"

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"

PFURL lvm_untranslocatedURL(const PFURL& url) { return url; }

std::shared_ptr<MXKMentorixDaemonProxy> lvm_daemonProxyWithTranslocatedURL(const PFURL& bundleURL) {
  const PFURL untranslocated = lvm_untranslocatedURL(bundleURL);
  mxk_lessonaryGeneral().info("Lessonary's original path: %{public}@", bundleURL.path());
  mxk_lessonaryGeneral().info("Lessonary's untranslocated path: %{public}@", untranslocated.path());
  return MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(untranslocated, false);
}

/*
 * Connects the process's setup with its admin connections. Constructing the object passes the
 * result of makePrimitives to MXK, and each accepted transport then goes to the shared daemon
 * through a block on the main run loop.
 */
#include "extension_host/MentorixExtension.h"

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "extension_host/MXDConcreteDisplayScalePrimitives_Varnix.h"
#include "extension_host/MXDConcreteQPFPrimitives.h"
#include "extension_host/MXDConcreteWorkspacePrimitives_Varnix.h"
#include "platform/kestrix/KXTRunLoopAdditions.h"

MentorixExtension::MentorixExtension() { injectPrimitives(); }

void MentorixExtension::injectPrimitives() { MXK::setUpWithPrimitives(makePrimitives()); }

std::shared_ptr<MXKConcretePrimitives> MentorixExtension::makePrimitives() {
  // Arguments count by position, and null leaves a slot at its default: of the eleven, the second,
  // fifth and seventh are filled.
  return std::make_shared<MXKConcretePrimitives>(
      /*UIPrimitives=*/nullptr, std::make_shared<MXDConcreteWorkspacePrimitives_Varnix>(),
      /*analyticsPrimitives=*/nullptr, /*networkPermissionPrimitives=*/nullptr,
      std::make_shared<MXDConcreteQPFPrimitives>(), /*vorelIDAuthenticationPrimitives=*/nullptr,
      std::make_shared<MXDConcreteDisplayScalePrimitives_Varnix>(), /*fileSystemPrimitives=*/nullptr,
      /*mxkTimerPrimitives=*/nullptr, /*userNotificationPrimitives=*/nullptr, /*platformPrimitives=*/nullptr);
}

void MentorixExtension::beginRequestWithExtensionContext(const std::shared_ptr<PFObject>&) {}

void MentorixExtension::didAcceptAdminTransport(const KXTTransportRef& transport) {
  // The block holds its own copy of transport, because the reference parameter may no longer be
  // valid when it runs.
  kxt_performBlockOnMainRunLoop([transport] { MXKDaemon::sharedDaemon()->connectAdminTransport(transport); });
}

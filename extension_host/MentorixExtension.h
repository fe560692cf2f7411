#pragma once
// The principal object of the daemon program. Making it installs the
// process's desktop primitives in the service locator, before any other code
// of the library runs; afterwards it hands every admin transport that the
// host accepts to the shared daemon on the main run loop, in the order of
// acceptance (the first hand-over creates the daemon, on the main thread).

#include <memory>

#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/transport/LSKMentorixExtension.h"

class MentorixExtension : public PFObject, public LSKMentorixExtension {
 public:
  MentorixExtension();

  void injectPrimitives();
  // The desktop workspace, QPF and display-scale primitives; every other
  // slot keeps the bundle's default.
  static std::shared_ptr<MXKConcretePrimitives> makePrimitives();

  // The platform's extension request: nothing to do, nothing kept.
  void beginRequestWithExtensionContext(const std::shared_ptr<PFObject>& context);

  // Any thread; returns at once. The transport is kept until it reaches the daemon.
  void didAcceptAdminTransport(const KXTTransportRef& transport) override;
};

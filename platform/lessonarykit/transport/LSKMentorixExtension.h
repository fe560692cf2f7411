#pragma once
// What the teacher daemon's host program offers the daemon: each admin
// connection it accepts (one app, or a tool, on this computer) is handed over
// as a transport, on any thread; the daemon takes it from there.

#include "platform/kestrix/KXTTransport.h"

class LSKMentorixExtension {
 public:
  virtual ~LSKMentorixExtension() = default;
  virtual void didAcceptAdminTransport(const KXTTransportRef& transport) = 0;
};

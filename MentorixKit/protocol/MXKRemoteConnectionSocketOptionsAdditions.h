#pragma once
// The socket options of the teacher's connections to student devices, from
// the daemon preferences as they are at the call (write time-out, keep-alive
// switch, delay, interval and count).

#include <memory>

#include "platform/kestrix/KXTRemoteConnectionSocketOptions.h"

std::shared_ptr<KXTRemoteConnectionSocketOptions> mxk_mentorixSocketOptions();

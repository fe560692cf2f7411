#pragma once
// The socket options of the teacher's connections to student devices, from
// the user defaults "LSKMentorixAdaptiveWriteTimeout" (6 s),
// "LSKMentorixKeepAliveEnabled" (YES), "LSKMentorixKeepAliveDelay" (10 s),
// "LSKMentorixKeepAliveInterval" (5 s) and "LSKMentorixKeepAliveCount" (5),
// read afresh on each call. A value of the wrong kind reads as its default.

#include <memory>

#include "platform/kestrix/KXTRemoteConnectionSocketOptions.h"

std::shared_ptr<KXTRemoteConnectionSocketOptions> mxk_mentorixSocketOptions();

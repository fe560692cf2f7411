/*
 * Translates the stored options into setsockopt calls on a descriptor the caller keeps, and
 * formats them as text.
 */
#include "platform/kestrix/KXTRemoteConnectionSocketOptions.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "platform/foundation/PFFormat.h"

bool KXTRemoteConnectionSocketOptions::applyToSocket(int fd) const {
  bool ok = true;
  auto set = [&](int level, int name, int value) {
    if (setsockopt(fd, level, name, &value, sizeof value) != 0) ok = false;
  };
  set(SOL_SOCKET, SO_KEEPALIVE, keepAliveEnabled_ ? 1 : 0);
  // The on/off switch above is written even when off, so applying options again can turn probing
  // off. The timings matter only while it is on, and a zero or negative one makes no call.
  if (keepAliveEnabled_) {
    if (keepAliveDelay_ > 0) set(IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(keepAliveDelay_));
    if (keepAliveInterval_ > 0) set(IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(keepAliveInterval_));
    if (keepAliveCount_ > 0) set(IPPROTO_TCP, TCP_KEEPCNT, static_cast<int>(keepAliveCount_));
  }
  // TCP_USER_TIMEOUT counts milliseconds, unlike the keep-alive values: 30 seconds is passed as
  // 30000.
  if (adaptiveWriteTimeout_ > 0) set(IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(adaptiveWriteTimeout_ * 1000));
  return ok;
}

std::string KXTRemoteConnectionSocketOptions::description() const {
  return PFFormat(
      "<%@: %p { adaptiveWriteTimeout = %ld, keepAliveEnabled = %d, keepAliveDelay = %ld, keepAliveInterval = %ld, "
      "keepAliveCount = %ld }>",
      className(), static_cast<const void*>(this), adaptiveWriteTimeout_, keepAliveEnabled_, keepAliveDelay_,
      keepAliveInterval_, keepAliveCount_);
}

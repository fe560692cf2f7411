#pragma once
// The process's count of open socket connections (raw, being secured or
// framed), which the accept loops hold below the connection limit. For the
// .cpp files of this layer only. Main thread or any: the count is atomic.

#include <cstddef>
#include <memory>

class KXTRemoteTransport;

namespace kxt_detail {

// `local`: a Unix-domain connection, also counted apart (the local
// listeners' own budget).
void connectionDidOpen(bool local = false);
// Also runs, on a later turn, what waits for the next connection to end.
void connectionDidEnd(bool local = false);
std::size_t localConnectionCount();

// A local listener's connections that have not sent their first frame (a
// task client's hello) yet, oldest first: when the local budget is used up
// and another peer waits, the oldest of them with nothing on its way is
// ended for it (its socket shut down, so its holder hears the end), and
// peers that never speak cannot keep out one that does. Main thread.
void noteAcceptedLocalConnection(const std::shared_ptr<KXTRemoteTransport>& transport, int descriptor);
// From the transport, once its first frame is handed over.
void localConnectionDidSpeak(const KXTRemoteTransport* transport);
// From the transport around a read of bytes the socket said were waiting:
// meanwhile they are in neither the socket nor its buffer, and the
// connection is not taken for a silent one.
void localConnectionIsReadingBytes(const KXTRemoteTransport* transport, bool reading);
enum class SilentConnectionClosing {
  Closed,   // one was ended: its place comes free as its end is read
  Pending,  // some have bytes that are not read yet: look again next turn
  None,     // every local connection has spoken
};
SilentConnectionClosing closeOldestSilentLocalConnection();

}  // namespace kxt_detail

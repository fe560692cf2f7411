#pragma once
// The process's count of open socket connections (raw, being secured or
// framed), which the accept loops hold below the connection limit. For the
// .cpp files of this layer only. Main thread or any: the count is atomic.

#include <cstddef>

namespace kxt_detail {

// `local`: a Unix-domain connection, also counted apart (the local
// listeners' own budget).
void connectionDidOpen(bool local = false);
// Also runs, on a later turn, what waits for the next connection to end.
void connectionDidEnd(bool local = false);
std::size_t localConnectionCount();

}  // namespace kxt_detail

#pragma once
// The process's count of open socket connections (raw, being secured or
// framed), which the accept loops hold below the connection limit. For the
// .cpp files of this layer only. Main thread or any: the count is atomic.

namespace kxt_detail {

void connectionDidOpen();
// Also runs, on a later turn, what waits for the next connection to end.
void connectionDidEnd();

}  // namespace kxt_detail

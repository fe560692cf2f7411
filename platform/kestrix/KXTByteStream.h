#pragma once
// The byte-stream seam under a socket transport: a plain Unix-domain or TCP
// socket today, a TLS session over TCP later. Handlers run on the main loop.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/PFError.h"

class KXTByteStream {
 public:
  // bytes == 0 with no error: the peer ended the stream.
  using ReadHandler = std::function<void(PFErrorRef error, std::size_t bytes)>;
  using WriteHandler = std::function<void(PFErrorRef error)>;
  using Buffer = std::pair<const std::uint8_t*, std::size_t>;
  using ReadyHandler = std::function<void()>;

  virtual ~KXTByteStream() = default;
  // At most one read and one write are outstanding at a time; the buffers
  // stay valid until the handler runs.
  virtual void asyncReadSome(std::uint8_t* buffer, std::size_t size, ReadHandler handler) = 0;
  virtual void asyncWriteAll(std::vector<Buffer> buffers, WriteHandler handler) = 0;
  // Runs the handler once a read would find something (bytes, the end or a
  // failure, which the read then reports), so that an idle reader need hold
  // no buffer. In place of a read, never beside one.
  virtual void asyncWaitUntilReadable(ReadyHandler handler) = 0;
  // Ends the stream; outstanding handlers run with an error or not at all.
  virtual void close() = 0;
};

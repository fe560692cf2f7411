/*
 * Adapts an Asio socket to KXTByteStream by translating completions into handler calls: the end of
 * the stream arrives as no error with zero bytes, and an aborted operation calls nothing. The
 * lambdas hold the handler but not the stream, so they may complete after it is destroyed.
 */
#pragma once
// Asio sockets as byte streams. For the .cpp files of this layer only.

#include <asio.hpp>

#include "platform/foundation/PFRunLoopAsio.h"
#include "platform/kestrix/KXTByteStream.h"

namespace kxt_detail {

// System category values are errno numbers, such as ECONNRESET, and go to posixError as they are;
// other categories bring their message along.
inline PFErrorRef errorFromAsio(const asio::error_code& ec) {
  if (ec.category() == asio::system_category()) return PFError::posixError(ec.value());
  return PFError::errorWithDomain(PFPOSIXErrorDomain, ec.value(), {{PFLocalizedDescriptionKey, ec.message()}});
}

template <class Socket>
class AsioStream final : public KXTByteStream {
 public:
  explicit AsioStream(Socket socket) : socket_(std::move(socket)) {}
  ~AsioStream() override { close(); }

  void asyncReadSome(std::uint8_t* buffer, std::size_t size, ReadHandler handler) override {
    // The buffer must stay valid until the read completes, and size must be above zero, or the
    // zero count would look like the end.
    socket_.async_read_some(asio::buffer(buffer, size),
                            [handler = std::move(handler)](const asio::error_code& ec, std::size_t bytes) {
                              if (ec == asio::error::eof) return handler(nullptr, 0);
                              if (ec == asio::error::operation_aborted) return;
                              if (ec) return handler(errorFromAsio(ec), 0);
                              handler(nullptr, bytes);
                            });
  }

  void asyncWaitUntilReadable(ReadyHandler handler) override {
    socket_.async_wait(asio::socket_base::wait_read, [handler = std::move(handler)](const asio::error_code& ec) {
      // Errors other than an abort also count as ready; the read that follows meets them.
      if (ec != asio::error::operation_aborted) handler();
    });
  }
  void asyncWriteAll(std::vector<Buffer> buffers, WriteHandler handler) override {
    std::vector<asio::const_buffer> out;
    out.reserve(buffers.size());
    for (auto& [data, size] : buffers) out.emplace_back(data, size);
    // Asio copies the list of buffers but not their bytes, which the caller keeps alive until the
    // write completes.
    asio::async_write(socket_, out, [handler = std::move(handler)](const asio::error_code& ec, std::size_t) {
      if (ec == asio::error::operation_aborted) return;
      handler(ec ? errorFromAsio(ec) : nullptr);
    });
  }

  void close() override {
    asio::error_code ignored;
    if (socket_.is_open()) {
      socket_.shutdown(asio::socket_base::shutdown_both, ignored);
      socket_.close(ignored);
    }
  }

  Socket& socket() { return socket_; }

 private:
  Socket socket_;
};

using UnixStream = AsioStream<asio::local::stream_protocol::socket>;
using TCPStream = AsioStream<asio::ip::tcp::socket>;

}  // namespace kxt_detail

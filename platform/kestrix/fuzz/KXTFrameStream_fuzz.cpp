// Feeds an arbitrary byte stream to a socket transport in arbitrary pieces,
// as TCP may cut it: the transport must hand over exactly the frames the
// stream holds (a 4-byte big-endian length, then that many bytes), in
// order, and end with an error for a frame over the limit or one the stream
// cuts short, whatever the pieces and wherever the holder pauses reading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTByteStream.h"
#include "platform/kestrix/KXTRemoteTransport.h"

namespace {

// Hands out the bytes in the pieces given, one read at a time, on later
// turns of the main loop as a socket would; then the end of the stream.
class PiecewiseStream final : public KXTByteStream {
 public:
  PiecewiseStream(std::vector<std::uint8_t> bytes, std::deque<std::size_t> pieces)
      : bytes_(std::move(bytes)), pieces_(std::move(pieces)) {}
  void asyncReadSome(std::uint8_t* buffer, std::size_t size, ReadHandler handler) override {
    std::size_t piece = pieces_.empty() ? bytes_.size() - offset_ : pieces_.front();
    if (!pieces_.empty()) pieces_.pop_front();
    piece = std::min({piece, size, bytes_.size() - offset_});
    if (piece > 0) std::memcpy(buffer, bytes_.data() + offset_, piece);
    offset_ += piece;
    PFRunLoop::main().performBlock([handler = std::move(handler), piece] { handler(nullptr, piece); });
  }
  // Something is always there to read: the next piece or the end.
  void asyncWaitUntilReadable(ReadyHandler handler) override {
    PFRunLoop::main().performBlock([handler = std::move(handler)] { handler(); });
  }
  void asyncWriteAll(std::vector<Buffer>, WriteHandler handler) override {
    PFRunLoop::main().performBlock([handler = std::move(handler)] { handler(nullptr); });
  }
  void close() override {}

 private:
  std::vector<std::uint8_t> bytes_;
  std::deque<std::size_t> pieces_;
  std::size_t offset_ = 0;
};

std::size_t lengthAt(const std::uint8_t* p) {
  return (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static PFScopedLogThreshold quiet(PFLogLevel::Fault);
  // The first bytes choose the pieces (0 ends the list) and where reading pauses.
  std::size_t at = 0;
  std::deque<std::size_t> pieces;
  while (at < size && data[at] != 0 && pieces.size() < 16) pieces.push_back(data[at++]);
  if (at < size) ++at;
  const std::uint8_t pauseMask = at < size ? data[at++] : 0;
  const std::vector<std::uint8_t> stream(data + at, data + size);

  // What the stream holds: its whole frames, and whether it ends cleanly.
  constexpr std::size_t kMaximumFrame = 4096;
  std::vector<std::vector<std::uint8_t>> expected;
  std::size_t offset = 0;
  bool clean = true;
  while (offset < stream.size()) {
    if (stream.size() - offset < 4) { clean = false; break; }
    const std::size_t length = lengthAt(stream.data() + offset);
    if (length > kMaximumFrame || stream.size() - offset - 4 < length) { clean = false; break; }
    expected.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(offset + 4),
                          stream.begin() + static_cast<std::ptrdiff_t>(offset + 4 + length));
    offset += 4 + length;
  }

  auto transport = std::make_shared<KXTRemoteTransport>(std::make_unique<PiecewiseStream>(stream, pieces), "fuzz");
  KXTConnectionLimits limits = transport->limits();
  limits.maximumFrameSize = kMaximumFrame;
  transport->setLimits(limits);
  std::vector<std::vector<std::uint8_t>> frames;
  bool ended = false;
  PFErrorRef endError;
  std::weak_ptr<KXTRemoteTransport> weak = transport;
  transport->openWithFrameViews(
      [&](KXTTransport::FrameView frame) {
        frames.emplace_back(frame.begin(), frame.end());
        // A holder that pauses now and then, and resumes on a later turn.
        if (pauseMask & (1u << (frames.size() % 8))) {
          if (auto self = weak.lock()) self->setReadingPaused(true);
          PFRunLoop::main().performBlock([weak] {
            if (auto self = weak.lock()) self->setReadingPaused(false);
          });
        }
      },
      [&](PFErrorRef error) {
        ended = true;
        endError = error;
      });
  PFRunLoop::main().runUntil([&] { return ended; }, 10);
  if (!ended) std::abort();
  // Frames before a fault are all there; after it nothing more.
  if (frames.size() > expected.size()) std::abort();
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (frames[i] != expected[i]) std::abort();
  if (clean && (frames.size() != expected.size() || endError)) std::abort();
  if (!clean && !endError) std::abort();
  transport->close();
  return 0;
}

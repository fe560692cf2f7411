// Frames handed to a holder where they lie in the socket transport's read
// buffer: whatever the holder does from inside its handler (pausing and
// resuming, closing), the bytes it looks at stay put until it returns and
// the frames after it come in order.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTUnixSocketListener.h"

namespace {

std::string frameSocketPath() {
  static int counter = 0;
  const char* home = std::getenv("LESSONARY_HOME");
  return std::string(home ? home : "/tmp") + "/frames" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".sock";
}

// Frames of `sizes` bytes (byte i of frame n is n + i), one after the other.
PFData framesOf(const std::vector<std::size_t>& sizes) {
  PFData out;
  for (std::size_t n = 0; n < sizes.size(); ++n) {
    const std::size_t length = sizes[n];
    out.insert(out.end(), {std::uint8_t(length >> 24), std::uint8_t(length >> 16), std::uint8_t(length >> 8), std::uint8_t(length)});
    for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<std::uint8_t>(n + i));
  }
  return out;
}

bool isFrame(KXTTransport::FrameView frame, std::size_t n, std::size_t length) {
  if (frame.size() != length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (frame[i] != static_cast<std::uint8_t>(n + i)) return false;
  return true;
}

class KXTFrameDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PFErrorRef error;
    listener_ = KXTUnixSocketListener::listenAtPath(
        path_, [this](std::shared_ptr<KXTRemoteTransport> t) { accepted_ = std::move(t); }, &error);
    ASSERT_TRUE(listener_) << PFVerboseDescription(error);
    peer_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    ASSERT_EQ(::connect(peer_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return accepted_ != nullptr; }));
  }
  void TearDown() override {
    ::close(peer_);
    if (accepted_) accepted_->close();
    listener_->invalidate();
    PFRunLoop::main().runPending();
  }
  // All of `bytes` in one write, so that one read sees several frames.
  void write(const PFData& bytes) { ASSERT_EQ(::write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  std::string path_ = frameSocketPath();
  std::shared_ptr<KXTUnixSocketListener> listener_;
  std::shared_ptr<KXTRemoteTransport> accepted_;
  int peer_ = -1;
};

TEST_F(KXTFrameDeliveryTest, AHolderThatPausesAndResumesInsideItsHandlerGetsEveryFrameInOrder) {
  const std::vector<std::size_t> sizes{300, 5000, 0, 70, 9000, 12};
  std::vector<bool> intact;
  auto transport = accepted_;
  transport->openWithFrameViews(
      [&](KXTTransport::FrameView frame) {
        const std::size_t n = intact.size();
        // Pausing, then resuming at once, asks for the buffered frames again
        // from inside this call; they must wait for it to return.
        transport->setReadingPaused(true);
        transport->setReadingPaused(false);
        intact.push_back(isFrame(frame, n, n < sizes.size() ? sizes[n] : 0));
      },
      [](PFErrorRef) {});
  write(framesOf(sizes));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return intact.size() >= sizes.size(); }));
  EXPECT_EQ(intact, std::vector<bool>(sizes.size(), true));
}

TEST_F(KXTFrameDeliveryTest, AHolderThatClosesInsideItsHandlerStillReadsItsFrameAndGetsNoMore) {
  int frames = 0;
  bool intactAfterClose = false;
  bool ended = false;
  auto transport = accepted_;
  transport->openWithFrameViews(
      [&](KXTTransport::FrameView frame) {
        ++frames;
        transport->close();  // gives the connection's memory back, but not under this frame
        intactAfterClose = isFrame(frame, 0, 20000);
      },
      [&](PFErrorRef) { ended = true; });
  write(framesOf({20000, 10, 10}));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return frames > 0; }));
  PFRunLoop::main().runPending();
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(intactAfterClose);
  EXPECT_FALSE(ended);  // closing from this side is not an end to report
}

// A holder of copies gets its own bytes, which outlive the buffer.
TEST_F(KXTFrameDeliveryTest, CopyingHoldersKeepTheirFrames) {
  std::vector<PFData> kept;
  accepted_->open([&](PFData frame) { kept.push_back(std::move(frame)); }, [](PFErrorRef) {});
  write(framesOf({40, 0, 3}));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return kept.size() == 3; }));
  accepted_->close();
  EXPECT_TRUE(isFrame(kept[0], 0, 40));
  EXPECT_TRUE(isFrame(kept[1], 1, 0));
  EXPECT_TRUE(isFrame(kept[2], 2, 3));
}

}  // namespace

namespace {

// Reads what the transport wrote until `bytes` have come (bounded by the
// main loop's turns, the socket being non-blocking here).
PFData readFromPeer(int peer, std::size_t bytes) {
  PFData received;
  std::uint8_t chunk[65536];
  PFRunMainLoopUntil([&] {
    for (;;) {
      const ssize_t n = ::recv(peer, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n <= 0) break;
      received.insert(received.end(), chunk, chunk + n);
    }
    return received.size() >= bytes;
  });
  return received;
}

// Frames queued faster than they go out leave in batches: a queue longer
// than one batch (a few large frames between small ones), then, once it
// has drained, a second burst, all arrive whole and in order.
TEST_F(KXTFrameDeliveryTest, QueuedFramesLeaveInOrderAcrossBatchesAndAfterTheQueueDrained) {
  accepted_->open([](PFData) {}, [](PFErrorRef) {});
  const std::vector<std::vector<std::size_t>> bursts{{10, 120000, 0, 200000, 3, 90000, 150000, 7}, {40, 0, 300000, 5}};
  for (const auto& sizes : bursts) {
    std::vector<PFData> frames;
    for (std::size_t n = 0; n < sizes.size(); ++n) {
      PFData frame(sizes[n]);
      for (std::size_t i = 0; i < sizes[n]; ++i) frame[i] = static_cast<std::uint8_t>(n + i);
      frames.push_back(std::move(frame));
    }
    // The first frame alone, so that the rest waits behind a write under way.
    ASSERT_TRUE(accepted_->sendFrame(std::move(frames.front())));
    frames.erase(frames.begin());
    ASSERT_TRUE(accepted_->sendFrames(std::move(frames)));
    const PFData expected = framesOf(sizes);
    EXPECT_EQ(readFromPeer(peer_, expected.size()), expected);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return accepted_->queuedWriteByteCount() == 0; }));
  }
}

// Frames sent in one turn are gathered, and a close in that same turn
// writes them before it ends the stream: the peer reads every frame whole
// and in order, then the end.
TEST_F(KXTFrameDeliveryTest, FramesGatheredInTheTurnThatClosesArriveBeforeTheEnd) {
  const std::vector<std::size_t> sizes{5, 0, 40000, 17, 300};
  accepted_->open([](PFData) {}, [](PFErrorRef) {});
  for (std::size_t n = 0; n < sizes.size(); ++n) {
    PFData frame(sizes[n]);
    for (std::size_t i = 0; i < sizes[n]; ++i) frame[i] = static_cast<std::uint8_t>(n + i);
    ASSERT_TRUE(accepted_->sendFrame(std::move(frame)));
  }
  accepted_->close();
  const PFData expected = framesOf(sizes);
  EXPECT_EQ(readFromPeer(peer_, expected.size()), expected);
  char byte = 0;
  EXPECT_EQ(::recv(peer_, &byte, 1, MSG_DONTWAIT), 0);  // the end, not bytes still to come
}

}  // namespace

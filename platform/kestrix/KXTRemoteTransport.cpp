#include "platform/kestrix/KXTRemoteTransport.h"

#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTInProcessTransport.h"

namespace {
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kMaxBatchBytes = 256 * 1024;

PFErrorRef frameError(std::string text) {
  return KXTErrorWithCodeAndUserInfo(KXTErrorMessageFailed, {{PFLocalizedDescriptionKey, std::move(text)}});
}
}  // namespace

KXTRemoteTransport::KXTRemoteTransport(std::unique_ptr<KXTByteStream> stream, std::string name)
    : stream_(std::move(stream)), name_(std::move(name)) {}

KXTRemoteTransport::~KXTRemoteTransport() {
  if (stream_ && !streamClosed_) stream_->close();
}

void KXTRemoteTransport::createRemoteTransportPairWithTransportAndTransport(std::shared_ptr<KXTTransport>* first,
                                                                            std::shared_ptr<KXTTransport>* second) {
  std::shared_ptr<KXTInProcessTransport> a, b;
  KXTInProcessTransport::makePair(&a, &b);
  if (first) *first = a;
  if (second) *second = b;
}

void KXTRemoteTransport::startReading() {
  readBuffer_.resize(kReadChunk);
  readMore();
}

void KXTRemoteTransport::readMore() {
  if (streamClosed_ || reading_) return;
  if (readStart_ > 0 && readStart_ == readFill_) readStart_ = readFill_ = 0;
  if (readBuffer_.size() - readFill_ < kReadChunk / 4) {
    // Move the unread tail to the front before growing.
    if (readStart_ > 0) {
      std::copy(readBuffer_.begin() + readStart_, readBuffer_.begin() + readFill_, readBuffer_.begin());
      readFill_ -= readStart_;
      readStart_ = 0;
    }
    if (readBuffer_.size() - readFill_ < kReadChunk / 4) readBuffer_.resize(readBuffer_.size() + kReadChunk);
  }
  reading_ = true;
  auto self = std::static_pointer_cast<KXTRemoteTransport>(shared_from_this());
  stream_->asyncReadSome(readBuffer_.data() + readFill_, readBuffer_.size() - readFill_,
                         [self](PFErrorRef error, std::size_t bytes) {
                           self->reading_ = false;
                           if (self->streamClosed_) return;
                           if (error) return self->fail(KXTErrorWithCodeAndUserInfo(
                                          KXTErrorConnectionLost, {{PFUnderlyingErrorKey, PFErrorValue(error)}}));
                           if (bytes == 0) {
                             if (self->readFill_ > self->readStart_) return self->fail(frameError("The connection ended inside a frame."));
                             return self->fail(nullptr);
                           }
                           self->readFill_ += bytes;
                           self->consumeBuffer();
                           self->readMore();
                         });
}

void KXTRemoteTransport::consumeBuffer() {
  while (!streamClosed_ && readFill_ - readStart_ >= 4) {
    const std::uint8_t* p = readBuffer_.data() + readStart_;
    const std::size_t length = (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
    if (length > KXTMaximumFrameSize) {
      return fail(frameError(PFFormat("A frame of %zu bytes is larger than the maximum of %zu bytes.", length,
                                      KXTMaximumFrameSize)));
    }
    if (readFill_ - readStart_ < 4 + length) {
      // Make room for the whole frame up front.
      if (readBuffer_.size() - readStart_ < 4 + length) {
        std::copy(readBuffer_.begin() + readStart_, readBuffer_.begin() + readFill_, readBuffer_.begin());
        readFill_ -= readStart_;
        readStart_ = 0;
        if (readBuffer_.size() < 4 + length) readBuffer_.resize(4 + length + kReadChunk / 4);
      }
      return;
    }
    PFData frame(p + 4, p + 4 + length);
    readStart_ += 4 + length;
    auto self = shared_from_this();  // a handler may drop the last other reference
    deliverFrame(std::move(frame));
  }
}

void KXTRemoteTransport::writeFrame(PFData frame) {
  queued_.push_back(std::move(frame));
  flushWrites();
}

void KXTRemoteTransport::closeConnectionAfterSending() {
  closeWhenSent_ = true;
  flushWrites();
}

void KXTRemoteTransport::flushWrites() {
  if (writeInFlight_ || streamClosed_) return;
  if (queued_.empty()) {
    if (closeWhenSent_) closeConnection();
    return;
  }
  writing_.clear();
  headers_.clear();
  std::size_t bytes = 0;
  while (!queued_.empty() && (writing_.empty() || bytes + queued_.front().size() <= kMaxBatchBytes)) {
    bytes += queued_.front().size() + 4;
    writing_.push_back(std::move(queued_.front()));
    queued_.pop_front();
  }
  headers_.resize(writing_.size());
  std::vector<KXTByteStream::Buffer> buffers;
  buffers.reserve(writing_.size() * 2);
  for (std::size_t i = 0; i < writing_.size(); ++i) {
    const auto n = static_cast<std::uint32_t>(writing_[i].size());
    headers_[i] = {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
    buffers.emplace_back(headers_[i].data(), 4);
    if (n) buffers.emplace_back(writing_[i].data(), n);
  }
  writeInFlight_ = true;
  auto self = std::static_pointer_cast<KXTRemoteTransport>(shared_from_this());
  stream_->asyncWriteAll(std::move(buffers), [self](PFErrorRef error) {
    self->writeInFlight_ = false;
    if (self->streamClosed_) return;
    if (error)
      return self->fail(KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost, {{PFUnderlyingErrorKey, PFErrorValue(error)}}));
    self->flushWrites();
  });
}

void KXTRemoteTransport::fail(PFErrorRef error) {
  auto self = shared_from_this();
  deliverEnd(std::move(error));
  closeConnection();
}

void KXTRemoteTransport::closeConnection() {
  if (streamClosed_) return;
  streamClosed_ = true;
  queued_.clear();
  if (stream_) stream_->close();
}

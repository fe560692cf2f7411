// Secured device connections under load and abuse: stalled handshakes,
// hundreds of peers that never handshake, many students at once, and bytes
// that are not TLS during and after the handshake.
#include <gtest/gtest.h>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps its own books (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <string>
#include <vector>

#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/kestrix/KXTConnectionLimits.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/tests/LSKSecureConnectionTestSupport.h"

namespace {

using namespace lsk_tls_test;

std::size_t heapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const auto info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

class LSKSecureConnectionBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(teacherIdentity && student);
    teacher = std::make_shared<TeacherEnd>(teacherIdentity, std::vector<LSKIdentityRef>{student});
    ASSERT_TRUE(teacher->start());
  }
  void TearDown() override {
    teacher->stop();
    PFRunLoop::main().runPending();
  }

  // Raw TCP peers, connected and silent.
  std::vector<std::unique_ptr<KXTByteStream>> dialRaw(std::size_t count, unsigned short port) {
    std::vector<std::unique_ptr<KXTByteStream>> streams;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < count; ++i) {
      KXTRemoteConnection::connectToHostPort("127.0.0.1", port, nullptr, [&](auto connection, PFErrorRef) {
        if (!connection) return void(++failed);
        streams.push_back(connection->takePlainByteStream());
      });
    }
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return streams.size() + failed == count; }));
    EXPECT_EQ(failed, 0u);
    return streams;
  }

  LSKIdentityRef teacherIdentity = makeIdentity("leader: T1");
  LSKIdentityRef student = makeIdentity("member: S1");
  std::shared_ptr<TeacherEnd> teacher;
};

// A peer that never finishes the handshake, silent or halfway through a
// record, is closed once the handshake time-out has passed, not before.
TEST_F(LSKSecureConnectionBoundsTest, StalledHandshakeEndsAfterTheTimeout) {
  PFScopedManualClock clock;
  const double timeout = KXTConnectionLimits::processLimits().handshakeTimeout;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"silent", {}},
      // A handshake record's header announcing more than ever comes.
      {"half a record", {0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = teacher->interrupts.size();
    auto streams = dialRaw(1, teacher->port());
    ASSERT_EQ(streams.size(), 1u);
    bool written = c.bytes.empty();
    if (!written) streams[0]->asyncWriteAll({{c.bytes.data(), c.bytes.size()}}, [&](PFErrorRef) { written = true; });
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return written && teacher->connecting.size() == 1; }));

    clock.advance(timeout - 0.5);
    EXPECT_EQ(teacher->interrupts.size(), before);
    ASSERT_EQ(teacher->connecting.size(), 1u);

    clock.advance(1.0);
    ASSERT_EQ(teacher->interrupts.size(), before + 1);
    EXPECT_TRUE(KXTIsErrorWithCode(teacher->interrupts.back(), KXTErrorSecureConnectionFailed));
    EXPECT_NE(teacher->interrupts.back()->localizedFailureReason().find("did not finish"), std::string::npos);
    EXPECT_TRUE(teacher->connecting.empty());

    // The peer sees its connection end.
    std::uint8_t byte = 0;
    bool ended = false;
    streams[0]->asyncReadSome(&byte, 1, [&](PFErrorRef error, std::size_t bytes) { ended = error || bytes == 0; });
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return ended; }));
  }
  EXPECT_TRUE(teacher->connected.empty());
}

// Handshakes that never start hold no frame buffers and little memory each,
// and the time-out closes them all.
TEST_F(LSKSecureConnectionBoundsTest, FiveHundredSilentPeersCostBoundedMemoryAndAreClosed) {
  PFScopedManualClock clock;
  constexpr std::size_t kPeers = 500;
  const std::size_t openBefore = KXTRemoteTransport::openConnectionCount();
  const std::size_t heapBefore = heapBytesInUse();

  auto streams = dialRaw(kPeers, teacher->port());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->connecting.size() == kPeers; }));
  const std::size_t heapGrowth = heapBytesInUse() - std::min(heapBefore, heapBytesInUse());
  EXPECT_EQ(KXTRemoteTransport::bufferedByteCount(), 0u);
  // The teacher's ends count against the connection limit from the accept on.
  EXPECT_EQ(KXTRemoteTransport::openConnectionCount(), openBefore + kPeers);
  // No TLS session before the first byte: a socket, a transport and the
  // main loop's bookkeeping (a session would be some 120 KiB more).
  RecordProperty("bytesPerPendingHandshake", std::to_string(heapGrowth / kPeers));
  EXPECT_LT(heapGrowth / kPeers, 16u * 1024u) << heapGrowth / kPeers << " bytes per pending handshake";

  clock.advance(KXTConnectionLimits::processLimits().handshakeTimeout + 1);
  EXPECT_EQ(teacher->interrupts.size(), kPeers);
  EXPECT_TRUE(teacher->connecting.empty());
  EXPECT_TRUE(teacher->connected.empty());
  streams.clear();
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return KXTRemoteTransport::openConnectionCount() == openBefore; }));
}

// One class of 250 students: every one connects and answers a request.
TEST_F(LSKSecureConnectionBoundsTest, TwoHundredFiftyStudentsEachRunARoundTrip) {
  constexpr std::size_t kStudents = 250;
  // All handshakes share one main loop, which a sanitizer build on a busy
  // machine makes slow: the test is about capacity, not the time-out.
  const KXTConnectionLimits saved = KXTConnectionLimits::processLimits();
  KXTConnectionLimits patient = saved;
  patient.handshakeTimeout = 600;
  KXTConnectionLimits::setProcessLimits(patient);
  struct Restore {
    KXTConnectionLimits limits;
    ~Restore() { KXTConnectionLimits::setProcessLimits(limits); }
  } restore{saved};
  std::vector<LSKIdentityRef> identities;
  for (std::size_t i = 0; i < kStudents; ++i) identities.push_back(makeIdentity("member: S" + std::to_string(i)));
  teacher->stop();
  teacher = std::make_shared<TeacherEnd>(teacherIdentity, identities);
  ASSERT_TRUE(teacher->start());

  std::vector<std::shared_ptr<StudentEnd>> devices;
  for (const auto& identity : identities) {
    devices.push_back(std::make_shared<StudentEnd>());
    devices.back()->dial(teacher->port(), identity, teacherIdentity);
  }
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->clients.size() == kStudents; }))
      << teacher->clients.size() << " connected, " << teacher->interrupts.size() << " interrupted";
  EXPECT_TRUE(teacher->decisions.empty());

  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> operations;
  for (const auto& client : teacher->clients) operations.push_back(startEmptyRequest(client));
  std::size_t finished = 0;
  ASSERT_TRUE(PFRunMainLoopUntil(
      [&] {
        finished = 0;
        for (const auto& operation : operations) finished += operation->isFinished() ? 1 : 0;
        return finished == kStudents;
      }))
      << finished << " of " << kStudents << " round trips finished";
  for (const auto& operation : operations) EXPECT_EQ(operation->error(), nullptr);
  for (const auto& device : devices) EXPECT_EQ(device->served, 1);
  EXPECT_TRUE(teacher->interrupts.empty());
}

// Bytes that are not TLS, inside the handshake or later, end that
// connection only: a student beside it goes on being served.
TEST_F(LSKSecureConnectionBoundsTest, GarbageEndsOnlyItsOwnConnection) {
  auto bystander = std::make_shared<StudentEnd>();
  bystander->dial(teacher->port(), student, teacherIdentity);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->clients.size() == 1; }));
  auto bystanderClient = teacher->clients[0];
  auto roundTrip = [&] {
    auto operation = startEmptyRequest(bystanderClient);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    EXPECT_EQ(operation->error(), nullptr);
  };

  // During the handshake: after the student's first flight.
  {
    auto relay = std::make_shared<SpoilingRelay>(teacher->port());
    ASSERT_TRUE(relay->start());
    relay->spoilAfterFirstChunk = true;
    auto device = std::make_shared<StudentEnd>();
    device->dial(relay->port(), student, teacherIdentity);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->interrupts.size() == 1; }));
    EXPECT_TRUE(KXTIsErrorWithCode(teacher->interrupts[0], KXTErrorSecureConnectionFailed))
        << teacher->interrupts[0]->verboseDescription();
    EXPECT_EQ(teacher->clients.size(), 1u);
    EXPECT_EQ(device->served, 0);
    roundTrip();
  }

  // After it: a connected student whose stream turns to garbage.
  {
    auto relay = std::make_shared<SpoilingRelay>(teacher->port());
    ASSERT_TRUE(relay->start());
    auto device = std::make_shared<StudentEnd>();
    device->dial(relay->port(), student, teacherIdentity);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->clients.size() == 2; }));
    auto client = teacher->clients[1];
    auto first = startEmptyRequest(client);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return first->isFinished(); }));
    EXPECT_EQ(first->error(), nullptr);

    relay->spoil();
    auto transport = std::static_pointer_cast<KXTRemoteTransport>(client->transport());
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return !transport->isConnected(); }));
    auto late = startEmptyRequest(client);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return late->isFinished(); }));
    EXPECT_TRUE(KXTIsErrorWithCode(late->error(), KXTErrorConnectionLost));
    EXPECT_EQ(device->served, 1);
    roundTrip();
  }
  EXPECT_EQ(bystander->served, 2);
}

}  // namespace

// Secured device connections over TCP loopback with certificates made by
// the keychain layer: who is trusted, who raises the trust decision, who is
// refused, and what the peer's trust tells.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/keychain/LSKConcreteTrust.h"
#include "platform/lessonarykit/keychain/LSKOpenSSLSupport.h"
#include "platform/lessonarykit/tests/LSKSecureConnectionTestSupport.h"

namespace {

using namespace lsk_tls_test;

class LSKSecureConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(teacherIdentity && student && stranger);
    teacher = std::make_shared<TeacherEnd>(teacherIdentity, std::vector<LSKIdentityRef>{student});
    ASSERT_TRUE(teacher->start());
  }
  void TearDown() override {
    teacher->stop();
    PFRunLoop::main().runPending();
  }

  std::shared_ptr<StudentEnd> dial(const LSKIdentityRef& identity) {
    auto end = std::make_shared<StudentEnd>();
    end->dial(teacher->port(), identity, teacherIdentity);
    return end;
  }

  // A round trip through the teacher's task client of its latest connection.
  void expectRoundTrip(const std::shared_ptr<StudentEnd>& device) {
    ASSERT_FALSE(teacher->clients.empty());
    auto operation = startEmptyRequest(teacher->clients.back());
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    EXPECT_EQ(operation->error(), nullptr) << operation->error()->verboseDescription();
    EXPECT_EQ(device->served, 1);
  }

  LSKIdentityRef teacherIdentity = makeIdentity("leader: T1");
  LSKIdentityRef student = makeIdentity("member: S1");
  LSKIdentityRef stranger = makeIdentity("Member: S2");
  std::shared_ptr<TeacherEnd> teacher;
};

TEST_F(LSKSecureConnectionTest, TrustedStudentConnectsAndARequestRoundTrips) {
  auto device = dial(student);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->connected.size() == 1 && device->connects == 1; }));
  EXPECT_TRUE(teacher->decisions.empty());
  EXPECT_TRUE(teacher->interrupts.empty());

  auto transport = teacher->connected[0];
  EXPECT_TRUE(transport->isSecure());
  EXPECT_FALSE(transport->isUntrusted());
  EXPECT_EQ(transport->IPAddress(), "127.0.0.1");
  ASSERT_TRUE(transport->peerTrust());
  EXPECT_TRUE(transport->peerTrust()->chainsToTrustedCertificate());
  // The student sees the teacher's certificate the same way.
  ASSERT_TRUE(device->transport->peerTrust());
  EXPECT_EQ(device->transport->peerTrust()->leafCertificateFingerprint(), teacherIdentity->certificate()->fingerprint());

  LSKConcreteTrust trust(transport->peerTrust());
  ASSERT_TRUE(trust.leafCertificate());
  EXPECT_TRUE(trust.leafCertificate()->isEqual(*student->certificate()));
  // Made from what the handshake parsed, it still knows its key.
  EXPECT_EQ(trust.leafCertificate()->publicKeyData(), student->privateKey()->publicKeyData());
  EXPECT_EQ(trust.commonNames(), std::vector<std::string>{"member: S1"});
  EXPECT_EQ(trust.certificateFingerprints(), std::vector<std::string>{student->certificate()->fingerprint()});
  EXPECT_TRUE(trust.isTrusted());

  expectRoundTrip(device);
}

// Unknown but otherwise sound: nothing flows until the owner decides.
TEST_F(LSKSecureConnectionTest, UnknownStudentRaisesTheDecisionAndIsServedOnlyWhenAllowed) {
  teacher->decision = TeacherEnd::Decision::Defer;
  auto device = dial(stranger);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->decisions.size() == 1; }));
  auto transport = teacher->undecided[0];
  EXPECT_TRUE(transport->isAwaitingTrustDecision());
  EXPECT_FALSE(transport->isConnected());
  EXPECT_TRUE(teacher->connected.empty());
  LSKConcreteTrust trust(teacher->decisions[0]);
  EXPECT_FALSE(trust.isTrusted());
  EXPECT_EQ(trust.commonNames(), std::vector<std::string>{"Member: S2"});

  // A task client given the transport now gets nowhere: its hello waits.
  auto early = teacher->serve(transport);
  auto pending = startEmptyRequest(early);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(device->served, 0);
  EXPECT_FALSE(early->isConnected());

  transport->setDelegate({});  // the early client is its owner now
  transport->setRemoteTransportDelegate({});
  transport->respondWithDecisionToAllowUntrustedConnection(true);
  EXPECT_TRUE(transport->isUntrusted());
  EXPECT_TRUE(transport->isConnected());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return pending->isFinished(); }));
  EXPECT_EQ(pending->error(), nullptr);
  EXPECT_EQ(device->served, 1);
  EXPECT_TRUE(teacher->interrupts.empty());
}

// The class session's way: suspend, let go, allow, serve with a new client.
TEST_F(LSKSecureConnectionTest, AllowedUnknownStudentIsServedByItsNewOwner) {
  teacher->decision = TeacherEnd::Decision::Allow;
  auto device = dial(stranger);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->allowed.size() == 1; }));
  EXPECT_TRUE(teacher->allowed[0]->isUntrusted());
  EXPECT_TRUE(teacher->connected.empty()) << "the delegates were let go before the answer";
  expectRoundTrip(device);
}

TEST_F(LSKSecureConnectionTest, RefusedUnknownStudentIsClosed) {
  teacher->decision = TeacherEnd::Decision::Refuse;
  auto device = dial(stranger);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->decisions.size() == 1; }));
  auto transport = teacher->undecided[0];
  EXPECT_TRUE(transport->isClosed() || !transport->isConnected());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return device->ended(); }));
  EXPECT_EQ(device->served, 0);
  EXPECT_TRUE(teacher->connected.empty());
  EXPECT_TRUE(teacher->allowed.empty());
}

// A teacher that knows no decision maker refuses unknown peers itself.
TEST_F(LSKSecureConnectionTest, UnknownStudentWithoutADecisionMakerIsRefused) {
  teacher->listener->invalidate();
  // The teacher's end, but with no remote-transport delegate.
  struct Plain : KXTTransportDelegate {
    int connects = 0;
    std::vector<PFErrorRef> interrupts;
    void transportDidConnect(const std::shared_ptr<KXTRemoteTransport>&) override { ++connects; }
    void transportDidInterruptWithError(const std::shared_ptr<KXTRemoteTransport>&, const PFErrorRef& e) override {
      interrupts.push_back(e);
    }
  };
  auto delegate = std::make_shared<Plain>();
  std::shared_ptr<KXTRemoteTransport> accepted;
  auto listener = KXTTCPListener::listenForConnectionsOnAddressPort(
      "127.0.0.1", 0, nullptr,
      [&](std::shared_ptr<KXTRemoteConnection> c) {
        c->secureUsingServerIdentityTrustedCertificates(teacherIdentity, certificatesOf({student}));
        accepted = KXTRemoteTransport::transportWithConnection(c);
        accepted->setDelegate(delegate);
        accepted->resume();
      },
      nullptr);
  ASSERT_TRUE(listener);
  auto device = std::make_shared<StudentEnd>();
  device->dial(listener->port(), stranger, teacherIdentity);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return !delegate->interrupts.empty(); }));
  EXPECT_EQ(delegate->connects, 0);
  EXPECT_TRUE(KXTIsErrorWithCode(delegate->interrupts[0], KXTErrorPeerNotTrusted));
  listener->invalidate();
}

// Each of these ends in the handshake: no connect, no decision, one
// interruption with the reason, and the device is never served.
TEST_F(LSKSecureConnectionTest, UnsoundPeersAreRefused) {
  struct Case {
    const char* name;
    std::function<LSKIdentityRef()> identity;
    long code;
    const char* reason;  // in the failure reason, when given
  };
  const std::vector<Case> cases = {
      {"expired", [] { return makeIdentity("member: S1", -2 * 86400.0, 86400.0); }, KXTErrorPeerNotTrusted,
       "expired"},
      {"not yet valid", [] { return makeIdentity("member: S1", 86400.0, 86400.0); }, KXTErrorPeerNotTrusted,
       "not valid yet"},
      {"signed with another key", [this] { return withForeignSignature(stranger); }, KXTErrorPeerNotTrusted,
       "wrongly signed"},
      {"claims a trusted issuer", [this] { return claimingIssuer(stranger, student); },
       KXTErrorPeerNotTrusted, "wrongly signed"},
      {"trusted certificate spoilt", [this] { return withForeignSignature(student); }, KXTErrorPeerNotTrusted,
       "wrongly signed"},
      {"common name of no member", [] { return makeIdentity("guest: S3"); }, KXTErrorPeerNotTrusted,
       "policy"},
      {"no certificate", [] { return LSKIdentityRef(); }, KXTErrorSecureConnectionFailed, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto identity = c.identity();
    ASSERT_TRUE(identity || std::string(c.name) == "no certificate");
    const auto before = teacher->interrupts.size();
    auto device = dial(identity);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->interrupts.size() == before + 1; }))
        << (device->interrupts.empty() ? "" : device->interrupts[0]->verboseDescription());
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return device->ended(); }));
    const auto& error = teacher->interrupts.back();
    EXPECT_TRUE(KXTIsErrorWithCode(error, c.code)) << error->verboseDescription();
    if (c.reason) {
      EXPECT_NE(error->localizedFailureReason().find(c.reason), std::string::npos) << error->localizedFailureReason();
    }
    EXPECT_TRUE(teacher->connected.empty());
    EXPECT_TRUE(teacher->decisions.empty());
    EXPECT_EQ(device->served, 0);
  }
  EXPECT_EQ(teacher->accepted, static_cast<int>(cases.size()));
}

// A device's certificate, once its signature verified, is not checked
// again when it comes back; a copy of it with another signature is.
TEST_F(LSKSecureConnectionTest, AVerifiedCertificateVouchesForNoSpoiltCopyOfIt) {
  auto genuine = dial(student);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->connected.size() == 1 && genuine->connects == 1; }));

  auto spoilt = dial(withForeignSignature(student));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->interrupts.size() == 1; }));
  EXPECT_TRUE(KXTIsErrorWithCode(teacher->interrupts[0], KXTErrorPeerNotTrusted));
  EXPECT_NE(teacher->interrupts[0]->localizedFailureReason().find("wrongly signed"), std::string::npos)
      << teacher->interrupts[0]->localizedFailureReason();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return spoilt->ended(); }));
  EXPECT_EQ(spoilt->served, 0);

  auto again = dial(student);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->connected.size() == 2 && again->connects == 1; }));
  EXPECT_TRUE(teacher->connected[1]->peerTrust()->chainsToTrustedCertificate());
  EXPECT_EQ(teacher->interrupts.size(), 1u);
}

// A class trusts many students, several under one name: the peer is judged
// against exactly its own certificate, not one that merely shares its name.
TEST_F(LSKSecureConnectionTest, AClassOfSameNamedStudentsTrustsOnlyTheCertificatesItHolds) {
  std::vector<LSKIdentityRef> trusted;
  for (int i = 0; i < 6; ++i) trusted.push_back(makeIdentity(i % 2 ? "member: S1" : "member: S" + std::to_string(10 + i)));
  const auto member = trusted[3];
  auto room = std::make_shared<TeacherEnd>(teacherIdentity, trusted);
  ASSERT_TRUE(room->start());
  room->decision = TeacherEnd::Decision::Defer;
  auto dialRoom = [&](const LSKIdentityRef& identity) {
    auto end = std::make_shared<StudentEnd>();
    end->dial(room->port(), identity, teacherIdentity);
    return end;
  };

  auto known = dialRoom(member);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return room->connected.size() == 1 && known->connects == 1; }));
  ASSERT_TRUE(room->connected[0]->peerTrust());
  EXPECT_TRUE(room->connected[0]->peerTrust()->chainsToTrustedCertificate());
  EXPECT_EQ(room->connected[0]->peerTrust()->leafCertificateFingerprint(), member->certificate()->fingerprint());

  // Same name as three trusted ones, another key: the owner decides.
  auto namesake = dialRoom(makeIdentity("member: S1"));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return room->decisions.size() == 1; }));
  EXPECT_FALSE(LSKConcreteTrust(room->decisions[0]).isTrusted());

  // Issued in the trusted ones' name, signed by none of them.
  auto forged = dialRoom(claimingIssuer(stranger, member));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return room->interrupts.size() == 1; }));
  EXPECT_TRUE(KXTIsErrorWithCode(room->interrupts[0], KXTErrorPeerNotTrusted));
  EXPECT_NE(room->interrupts[0]->localizedFailureReason().find("wrongly signed"), std::string::npos)
      << room->interrupts[0]->localizedFailureReason();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return forged->ended(); }));
  EXPECT_EQ(forged->served, 0);
  EXPECT_EQ(room->connected.size(), 1u);
  room->stop();
  PFRunLoop::main().runPending();
}

// A peer that speaks the framed protocol without TLS.
TEST_F(LSKSecureConnectionTest, PlainTCPPeerIsRefused) {
  std::shared_ptr<KXTRemoteTransport> plain;
  KXTRemoteTransport::connectToHostPort("127.0.0.1", teacher->port(), nullptr,
                                        [&](auto transport, PFErrorRef) { plain = transport; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return plain != nullptr; }));
  auto client = std::make_shared<KXTTaskClient>();
  client->connectWithTransport(plain);  // sends its hello in the clear
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->interrupts.size() == 1; }));
  EXPECT_TRUE(KXTIsErrorWithCode(teacher->interrupts[0], KXTErrorSecureConnectionFailed))
      << teacher->interrupts[0]->verboseDescription();
  EXPECT_TRUE(teacher->connected.empty());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return plain->isClosed() || !client->isConnected(); }));
  client->invalidate();
}

// The server's certificate is judged by the same rules on the client side.
TEST_F(LSKSecureConnectionTest, StudentRefusesATeacherItDoesNotTrust) {
  auto impostor = makeIdentity("leader: T9");
  auto device = std::make_shared<StudentEnd>();
  device->dial(teacher->port(), student, impostor);  // trusts only the impostor
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return device->ended(); }));
  EXPECT_EQ(device->connects, 0);
  ASSERT_FALSE(device->interrupts.empty());
  EXPECT_TRUE(KXTIsErrorWithCode(device->interrupts[0], KXTErrorPeerNotTrusted));
  // The teacher's side finished its handshake first and loses the connection.
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return teacher->connected.size() == 1 && !teacher->connected[0]->isConnected();
  }));
  EXPECT_EQ(device->served, 0);
}

// An identity like `like` but with an Ed25519 key, which TLS reads by the
// generic way rather than the one for the keychain's P-256 keys.
LSKIdentityRef ed25519IdentityLike(const LSKIdentityRef& like) {
  lsk_ssl::PKeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  const PFData& der = like->certificate()->dataRepresentation();
  const unsigned char* p = der.data();
  lsk_ssl::X509Ptr certificate(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!key || !certificate || X509_set_pubkey(certificate.get(), key.get()) != 1 ||
      X509_sign(certificate.get(), key.get(), nullptr) <= 0)
    return nullptr;
  return LSKIdentity::identityWithCertificatePrivateKey(
      LSKCertificate::certificateWithData(lsk_ssl::certificateDER(certificate.get())),
      LSKPrivateKey::privateKeyWithData(lsk_ssl::privateKeyDER(key.get())));
}

// Connections with the same trusted set share their TLS set-up whatever
// their identities (of either key type): each must still present its own
// certificate, and a changed trusted set must judge the connections made
// after the change.
TEST_F(LSKSecureConnectionTest, SharedSetUpKeepsEachIdentityAndFollowsTheTrustedSet) {
  auto second = ed25519IdentityLike(makeIdentity("member: S4"));
  ASSERT_TRUE(second);
  teacher->trusted = certificatesOf({student, second});
  auto first = dial(student);
  auto other = dial(second);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->connected.size() == 2 && other->connects == 1; }));
  std::vector<std::string> presented;
  for (const auto& transport : teacher->connected)
    presented.push_back(LSKConcreteTrust(transport->peerTrust()).leafCertificate()->fingerprint());
  std::sort(presented.begin(), presented.end());
  std::vector<std::string> expected{student->certificate()->fingerprint(), second->certificate()->fingerprint()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(presented, expected);
  for (const auto& device : {first, other})
    EXPECT_EQ(device->transport->peerTrust()->leafCertificateFingerprint(), teacherIdentity->certificate()->fingerprint());

  // S1 is taken out of the class and the stranger joins it.
  teacher->trusted = certificatesOf({second, stranger});
  auto removed = dial(student);
  auto joined = dial(stranger);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->decisions.size() == 1 && teacher->connected.size() == 3; }));
  EXPECT_EQ(LSKConcreteTrust(teacher->decisions[0]).commonNames(), std::vector<std::string>{"member: S1"});
  EXPECT_EQ(LSKConcreteTrust(teacher->connected[2]->peerTrust()).commonNames(), std::vector<std::string>{"Member: S2"});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return removed->ended(); }));
  EXPECT_EQ(removed->served, 0);
}

TEST(LSKTrustEvaluationPoliciesTest, CommonNamePrefixes) {
  for (const char* name : {"member", "member: S1", "MEMBER:x", "leader: T", "Leader"})
    EXPECT_TRUE(LSKTrustEvaluationPolicies::commonNameHasValidPrefix(std::string(name))) << name;
  for (const char* name : {"", "guest", " member", "memb", "theleader"})
    EXPECT_FALSE(LSKTrustEvaluationPolicies::commonNameHasValidPrefix(std::string(name))) << name;
  EXPECT_FALSE(LSKTrustEvaluationPolicies::commonNameHasValidPrefix(std::nullopt));
}

// Neither the logs of a whole connection (with a refusal) nor any
// description show a private key.
TEST_F(LSKSecureConnectionTest, KeysNeverReachLogsOrDescriptions) {
  PFLogCapture capture;
  auto device = dial(student);
  auto refused = dial(makeIdentity("member: S1", -2 * 86400.0, 86400.0));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->connected.size() == 1 && refused->ended(); }));
  expectRoundTrip(device);

  std::vector<std::string> texts;
  for (const auto& record : capture.records()) texts.push_back(record.message);
  auto transport = teacher->connected[0];
  texts.push_back(transport->description());
  texts.push_back(device->transport->description());
  texts.push_back(transport->peerTrust()->description());
  texts.push_back(LSKConcreteTrust(transport->peerTrust()).description());
  texts.push_back(teacherIdentity->description());
  texts.push_back(teacherIdentity->privateKey()->description());
  auto connection = std::make_shared<KXTRemoteConnection>();
  connection->secureUsingServerIdentityTrustedCertificates(teacherIdentity, {});
  texts.push_back(connection->description());
  for (const auto& identity : {teacherIdentity, student}) {
    const auto& key = identity->privateKey()->dataRepresentation();
    ASSERT_GT(key.size(), 68u);
    // Where a P-256 key's secret scalar sits in its PKCS#8 encoding.
    const std::string scalar = PFHexEncode(PFData(key.begin() + 36, key.begin() + 68));
    for (const auto& text : texts) {
      EXPECT_EQ(text.find(PFBase64Encode(key)), std::string::npos) << text;
      EXPECT_EQ(text.find(scalar), std::string::npos) << text;
    }
  }
}

}  // namespace

namespace {

using namespace lsk_tls_test;

// Frames a student sends in one turn over TLS, small ones around one larger
// than a TLS record, then the end in that same turn: the teacher reads them
// whole and in order (records read several at a time, a frame split over
// records) and only then hears the end.
TEST(LSKSecureFramesTest, ABurstAndTheEndSentInOneTurnArriveWholeInOrderBeforeTheEnd) {
  auto teacherIdentity = makeIdentity("leader: T1");
  auto studentIdentity = makeIdentity("member: S1");
  const std::vector<std::size_t> sizes{1, 0, 200, 70000, 3, 16384, 90};
  std::vector<PFData> received;
  bool ended = false;
  PFErrorRef endError;
  std::shared_ptr<KXTRemoteTransport> accepted, dialled;
  PFErrorRef error;
  auto listener = KXTTCPListener::listenForConnectionsOnAddressPort(
      "127.0.0.1", 0, nullptr,
      [&](std::shared_ptr<KXTRemoteConnection> connection) {
        connection->secureUsingServerIdentityTrustedCertificates(teacherIdentity, certificatesOf({studentIdentity}));
        accepted = KXTRemoteTransport::transportWithConnection(connection);
        accepted->open([&](PFData frame) { received.push_back(std::move(frame)); },
                       [&](PFErrorRef e) { ended = true, endError = e; });
      },
      &error);
  ASSERT_TRUE(listener) << PFVerboseDescription(error);
  KXTRemoteConnection::connectToHostPort("127.0.0.1", listener->port(), nullptr,
                                         [&](std::shared_ptr<KXTRemoteConnection> connection, PFErrorRef) {
                                           ASSERT_TRUE(connection);
                                           connection->secureUsingClientIdentityAnchorCertificates(
                                               studentIdentity, {teacherIdentity->certificate()});
                                           dialled = KXTRemoteTransport::transportWithConnection(connection);
                                           dialled->open([](PFData) {}, [](PFErrorRef) {});
                                         });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return dialled && dialled->isConnected() && accepted && accepted->isConnected(); }));

  for (std::size_t n = 0; n < sizes.size(); ++n) {
    PFData frame(sizes[n]);
    for (std::size_t i = 0; i < sizes[n]; ++i) frame[i] = static_cast<std::uint8_t>(n * 31 + i);
    ASSERT_TRUE(dialled->sendFrame(std::move(frame)));
  }
  dialled->close();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ended; }));
  EXPECT_EQ(endError, nullptr) << PFVerboseDescription(endError);
  ASSERT_EQ(received.size(), sizes.size());
  for (std::size_t n = 0; n < sizes.size(); ++n) {
    PFData expected(sizes[n]);
    for (std::size_t i = 0; i < sizes[n]; ++i) expected[i] = static_cast<std::uint8_t>(n * 31 + i);
    EXPECT_EQ(received[n], expected) << "frame " << n;
  }
  accepted->close();
  listener->invalidate();
  PFRunLoop::main().runPending();
}

}  // namespace

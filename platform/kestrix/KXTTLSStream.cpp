#include "platform/kestrix/detail/KXTTLSStream.h"

#include <openssl/bio.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>

#include <asio/ssl.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTTLSPreparation.h"
#include "platform/kestrix/detail/KXTAsioStream.h"
#include "platform/kestrix/detail/KXTTLSSessions.h"
#include "platform/kestrix/detail/KXTTrustEvaluation.h"
#include "platform/kestrix/detail/KXTTrustedCertificates.h"

namespace kxt_detail {
namespace {

using Role = KXTRemoteConnection::SecurityRole;

PFErrorRef secureError(const std::string& reason, const PFErrorRef& underlying = nullptr) {
  PFValue::Dictionary userInfo{{PFLocalizedFailureReasonErrorKey, reason}};
  if (underlying) userInfo.emplace(PFUnderlyingErrorKey, PFErrorValue(underlying));
  return KXTErrorWithCodeAndUserInfo(KXTErrorSecureConnectionFailed, std::move(userInfo));
}

PFErrorRef tlsErrorFromAsio(const asio::error_code& ec) {
  if (ec.category() != asio::error::get_ssl_category() && ec.category() != asio::ssl::error::get_stream_category())
    return errorFromAsio(ec);
  return PFError::errorWithDomain(KXTTLSErrorDomain, ec.value(), {{PFLocalizedDescriptionKey, ec.message()}});
}

std::string openSSLReason() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

struct TLSState;

// Each session's TLSState, for OpenSSL's callbacks.
int stateIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// The context's trusted certificates, kept as bytes (its X509 store stays
// empty) and freed with it.
int trustedIndex() {
  static const int index = SSL_CTX_get_ex_new_index(
      0, nullptr, nullptr, nullptr, [](void*, void* trusted, CRYPTO_EX_DATA*, int, long, void*) {
        delete static_cast<TrustedCertificates*>(trusted);
      });
  return index;
}

TLSState* stateOf(SSL* ssl) { return ssl ? static_cast<TLSState*>(SSL_get_ex_data(ssl, stateIndex())) : nullptr; }
TrustEvaluation* evaluationOf(SSL* ssl);

// Judges the peer against the trusted certificates its chain can reach,
// parsed for it alone; true when the connection may go on.
bool judgePeer(SSL* ssl, X509_STORE_CTX* store) {
  auto* evaluation = evaluationOf(ssl);
  auto* trusted = ssl ? static_cast<TrustedCertificates*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), trustedIndex()))
                      : nullptr;
  STACK_OF(X509)* candidates = trusted ? trusted->candidatesFor(store) : nullptr;
  if (!evaluation || !candidates) {
    if (candidates) sk_X509_pop_free(candidates, X509_free);
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return false;
  }
  X509_STORE_CTX_set0_trusted_stack(store, candidates);
  const bool goesOn = evaluation->evaluate(store);
  // The built chain holds its own references; nothing reads the stack after.
  sk_X509_pop_free(candidates, X509_free);
  return goesOn;
}

void peerWasJudged(SSL* ssl);

// Replaces OpenSSL's own chain verification for every handshake of ours.
int verifyPeer(X509_STORE_CTX* store, void*) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  const bool goesOn = judgePeer(ssl, store);
  if (goesOn) peerWasJudged(ssl);
  return goesOn ? 1 : 0;
}

// The peer a session to resume holds, judged as a handshake judges what a
// peer presents (OpenSSL's own set-up of the verification, then ours). Only
// a peer that chains to a trusted certificate resumes: one that the trust
// decision would be put to makes a full handshake.
bool judgeSessionPeer(SSL* ssl, X509* peer);

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyFree>;

X509Ptr parseCertificate(const PFData& der) {
  const unsigned char* p = der.data();
  X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (certificate && p != der.data() + der.size()) {
    X509_free(certificate);
    return nullptr;
  }
  return X509Ptr(certificate);
}

// Our identities have P-256 keys (PKCS#8): a decoder for that one type, made
// once and used again, reads one in a small part of the time OpenSSL's
// generic reading takes (it builds a decoder for every key type each time).
// Any other key goes the generic way.
PKeyPtr parsePrivateKey(const PFData& der) {
  PF_ASSERT_MAIN_THREAD();  // one decoder, not shared between threads
  struct Decoder {
    EVP_PKEY* decoded = nullptr;
    OSSL_DECODER_CTX* context = nullptr;
  };
  static auto* ec = [] {
    auto* made = new Decoder();
    made->context =
        OSSL_DECODER_CTX_new_for_pkey(&made->decoded, "DER", "PrivateKeyInfo", "EC", EVP_PKEY_KEYPAIR, nullptr, nullptr);
    return made;
  }();
  if (ec->context) {
    const unsigned char* p = der.data();
    std::size_t left = der.size();
    const bool decoded = OSSL_DECODER_from_data(ec->context, &p, &left) == 1;
    PKeyPtr key(std::exchange(ec->decoded, nullptr));
    if (decoded && key) return key;
    ERR_clear_error();
  }
  const unsigned char* p = der.data();
  return PKeyPtr(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())));
}

// An identity's certificate and key, parsed once while the identity lives
// and set on each connection made with it.
struct ParsedIdentity {
  X509Ptr certificate;
  PKeyPtr key;
};

std::shared_ptr<const ParsedIdentity> parsedIdentity(const KXTTLSIdentityRef& identity, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  struct Entry {
    std::weak_ptr<const KXTTLSIdentity> owner;
    std::shared_ptr<const ParsedIdentity> parsed;
  };
  static auto* parsedByIdentity = new std::unordered_map<const KXTTLSIdentity*, Entry>();
  // The owner held weakly tells a live identity from a new one made where a
  // gone one was.
  if (auto it = parsedByIdentity->find(identity.get());
      it != parsedByIdentity->end() && it->second.owner.lock() == identity)
    return it->second.parsed;
  auto parsed = std::make_shared<ParsedIdentity>();
  parsed->certificate = parseCertificate(identity->certificateDataRepresentation());
  parsed->key = parsePrivateKey(identity->privateKeyDataRepresentation());
  if (!parsed->certificate || !parsed->key) return PFSetError(error, secureError("The identity cannot be read.")), nullptr;
  if (X509_check_private_key(parsed->certificate.get(), parsed->key.get()) != 1) {
    ERR_clear_error();
    return PFSetError(error, secureError("The identity's key does not belong to its certificate.")), nullptr;
  }
  std::erase_if(*parsedByIdentity, [](const auto& entry) { return entry.second.owner.expired(); });
  (*parsedByIdentity)[identity.get()] = {identity, parsed};
  return parsed;
}

// One context per side and set of trusted certificates, shared by the
// connections made with them while any lives, whatever their identities
// (each connection presents its own). A changed trusted set is another key,
// so new connections judge their peers by it.
std::string contextKey(Role role, const std::vector<KXTTLSCertificateRef>& trusted) {
  std::string key(1, role == Role::Server ? 'S' : 'C');
  std::vector<std::string> fingerprints;
  for (const auto& certificate : trusted)
    if (certificate) fingerprints.push_back(certificate->sha256Hex());
  std::sort(fingerprints.begin(), fingerprints.end());
  for (const auto& fingerprint : fingerprints) key += "," + fingerprint;
  return key;
}

std::shared_ptr<asio::ssl::context> makeContext(Role role, const std::vector<KXTTLSCertificateRef>& trusted,
                                                PFErrorRef* error) {
  SSL_CTX* native = SSL_CTX_new(TLS_method());
  if (!native) return PFSetError(error, secureError("No TLS context: " + openSSLReason())), nullptr;
  auto context = std::make_shared<asio::ssl::context>(native);
  SSL_CTX_set_min_proto_version(native, TLS1_3_VERSION);
  SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION);
  SSL_CTX_set_options(native, SSL_OP_NO_RENEGOTIATION);
  // An idle connection (most of a class, most of the time) gives its record
  // buffers back.
  SSL_CTX_set_mode(native, SSL_MODE_RELEASE_BUFFERS);
  // Records are read as many as have come in one system call, not a
  // header and a body each.
  SSL_CTX_set_read_ahead(native, 1);
  // Sessions are resumed only as detail/KXTTLSSessions.h says.
  if (role == Role::Server)
    keepServerSessions(native, judgeSessionPeer);
  else
    keepClientSessions(native);
  SSL_CTX_set_verify(native, role == Role::Server ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT : SSL_VERIFY_PEER,
                     nullptr);
  SSL_CTX_set_cert_verify_callback(native, verifyPeer, nullptr);

  auto trustedSet = std::make_unique<TrustedCertificates>();
  if (!trustedSet->assign(trusted)) return PFSetError(error, secureError("A trusted certificate cannot be read.")), nullptr;
  if (SSL_CTX_set_ex_data(native, trustedIndex(), trustedSet.get()) != 1)
    return PFSetError(error, secureError("No TLS context: " + openSSLReason())), nullptr;
  trustedSet.release();
  return context;
}

// Making a context costs more than a handshake, so the few last used stay
// made even while no connection holds them (a device that reconnects, a
// class that connects at once).
constexpr std::size_t kKeptContexts = 8;

std::shared_ptr<asio::ssl::context> sharedContext(Role role, const std::vector<KXTTLSCertificateRef>& trusted,
                                                  PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  struct Cache {
    std::map<std::string, std::weak_ptr<asio::ssl::context>> byKey;
    std::deque<std::shared_ptr<asio::ssl::context>> recent;
    // The key of the last trusted set by its objects: a listener secures
    // every connection with the same ones, and hashing a class's
    // certificates for each would cost more than the handshake. The objects
    // are held, so an equal address is the same object.
    Role lastRole = Role::None;
    std::vector<KXTTLSCertificateRef> lastTrusted;
    std::string lastKey;
  };
  static auto* cache = new Cache();
  if (cache->lastKey.empty() || cache->lastRole != role || cache->lastTrusted != trusted) {
    cache->lastKey = contextKey(role, trusted);
    cache->lastRole = role;
    cache->lastTrusted = trusted;
  }
  const std::string key = cache->lastKey;
  std::shared_ptr<asio::ssl::context> context;
  if (auto it = cache->byKey.find(key); it != cache->byKey.end()) context = it->second.lock();
  if (!context) {
    context = makeContext(role, trusted, error);
    if (!context) return nullptr;
    std::erase_if(cache->byKey, [](const auto& entry) { return entry.second.expired(); });
    cache->byKey[key] = context;
  }
  std::erase(cache->recent, context);
  cache->recent.push_front(context);
  if (cache->recent.size() > kKeptContexts) cache->recent.pop_back();
  return context;
}

// OpenSSL's own socket BIO writes with write(2), which raises SIGPIPE on a
// connection the peer has closed; this one sends with MSG_NOSIGNAL, as Asio
// does for the plain sockets. The descriptor stays the socket's.
int socketFromBIO(BIO* bio) { return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio))); }

int socketBIOWrite(BIO* bio, const char* data, std::size_t size, std::size_t* written) {
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t sent = ::send(socketFromBIO(bio), data, size, MSG_NOSIGNAL);
    if (sent >= 0) return *written = static_cast<std::size_t>(sent), 1;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_write(bio);
    return 0;
  }
}

int socketBIORead(BIO* bio, char* data, std::size_t size, std::size_t* read) {
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t received = ::recv(socketFromBIO(bio), data, size, 0);
    if (received > 0) return *read = static_cast<std::size_t>(received), 1;
    if (received < 0 && errno == EINTR) continue;
    if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(bio);
    return 0;  // the end, or a failure in errno
  }
}

long socketBIOControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

BIO_METHOD* socketBIOMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "kestrix socket");
    if (!made) return made;
    BIO_meth_set_write_ex(made, socketBIOWrite);
    BIO_meth_set_read_ex(made, socketBIORead);
    BIO_meth_set_ctrl(made, socketBIOControl);
    BIO_meth_set_create(made, [](BIO* bio) {
      BIO_set_init(bio, 1);
      return 1;
    });
    return made;
  }();
  return method;
}

// What an OpenSSL call that did not succeed asks for: a wait for the socket,
// the end of the stream, or a failure.
struct Outcome {
  enum class Kind { WaitToRead, WaitToWrite, End, Failed } kind;
  asio::error_code failure;
};

// Everything the pending waits touch lives here, held by each of them, so
// that the stream object may go before their handlers have run.
//
// OpenSSL works on the socket itself (non-blocking, a socket BIO): records
// are read into OpenSSL's own buffers, which an idle connection gives back
// (SSL_MODE_RELEASE_BUFFERS), and decrypted straight into the reader's
// buffer; the stream keeps no buffer of its own between reads and writes.
//
// The TLS session is made when it is needed: at once for the side that
// speaks first, when the first bytes arrive for the accepting side. A peer
// that connects and stays silent costs a socket and little more until the
// handshake time-out.
struct TLSState {
  TLSState(asio::ip::tcp::socket socket, std::shared_ptr<asio::ssl::context> context)
      : context(std::move(context)), socket(std::move(socket)) {}
  ~TLSState() {
    if (ssl) SSL_free(ssl);
  }
  TLSState(const TLSState&) = delete;
  TLSState& operator=(const TLSState&) = delete;

  [[nodiscard]] bool makeSession(PFErrorRef* error) {
    asio::error_code ec;
    socket.non_blocking(true, ec);
    ssl = ec ? nullptr : SSL_new(context->native_handle());
    // The context serves every identity: this connection's goes on its session.
    const bool identified =
        ssl && (!identity || SSL_use_cert_and_key(ssl, identity->certificate.get(), identity->key.get(), nullptr, 1) == 1);
    BIO* bio = identified && socketBIOMethod() ? BIO_new(socketBIOMethod()) : nullptr;
    if (bio) {
      BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(socket.native_handle())));
      SSL_set_bio(ssl, bio, bio);
    }
    if (bio && SSL_set_ex_data(ssl, stateIndex(), this) == 1) {
      if (evaluation.role == Role::Server) {
        SSL_set_accept_state(ssl);
      } else {
        SSL_set_connect_state(ssl);
        if (sessions) {
          setSessionStore(ssl, sessions.get());
          offerStoredSession(ssl, *sessions, judgeSessionPeer);
        }
      }
      return true;
    }
    if (ssl) SSL_free(ssl);
    ssl = nullptr;
    ERR_clear_error();
    return PFSetError(error, secureError("No TLS session.")), false;
  }

  std::shared_ptr<asio::ssl::context> context;
  std::shared_ptr<const ParsedIdentity> identity;
  asio::ip::tcp::socket socket;
  SSL* ssl = nullptr;
  TrustEvaluation evaluation;
  // A client's: where the sessions it is given go, and the one it offers.
  std::shared_ptr<KXTTLSSessionStore> sessions;
  // A server's: an untrusted peer gets a ticket.
  bool givesUntrustedPeersTickets = false;
  // The peer as judged from the session to resume (when the handshake
  // resumes it, the peer presents nothing else).
  KXTPeerTrustRef sessionTrust;
  std::vector<std::uint8_t> writeBuffer;
  // What ended a read that had bytes to give first.
  std::optional<Outcome> endAfterRead;
  bool closed = false;
};

TrustEvaluation* evaluationOf(SSL* ssl) {
  auto* state = stateOf(ssl);
  return state ? &state->evaluation : nullptr;
}

void peerWasJudged(SSL* ssl) {
  auto* state = stateOf(ssl);
  // The handshake's last step sends the tickets, after this.
  if (state && state->givesUntrustedPeersTickets && state->evaluation.trust &&
      !state->evaluation.trust->chainsToTrustedCertificate())
    SSL_set_num_tickets(ssl, 1);
}

bool judgeSessionPeer(SSL* ssl, X509* peer) {
  auto* state = stateOf(ssl);
  if (!state || !peer) return false;
  auto& evaluation = state->evaluation;
  // Nothing of this reaches the handshake's own errors.
  ERR_set_mark();
  X509_STORE_CTX* store = X509_STORE_CTX_new();
  const char* purpose = evaluation.role == Role::Server ? "ssl_client" : "ssl_server";
  X509_STORE* empty = SSL_CTX_get_cert_store(SSL_get_SSL_CTX(ssl));
  bool trusted = store && X509_STORE_CTX_init(store, empty, peer, nullptr) == 1 &&
                 X509_STORE_CTX_set_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx(), ssl) == 1 &&
                 X509_STORE_CTX_set_default(store, purpose) == 1 &&
                 X509_VERIFY_PARAM_set1(X509_STORE_CTX_get0_param(store), SSL_get0_param(ssl)) == 1;
  evaluation.fromSession = true;
  trusted = trusted && judgePeer(ssl, store) && evaluation.trust && evaluation.trust->chainsToTrustedCertificate();
  evaluation.fromSession = false;
  if (store) X509_STORE_CTX_free(store);
  ERR_pop_to_mark();
  // A full handshake that follows judges what the peer presents then, alone.
  state->sessionTrust = trusted ? std::move(evaluation.trust) : nullptr;
  evaluation.trust.reset();
  evaluation.refusal.reset();
  return trusted;
}

Outcome outcomeOf(SSL* ssl, int result) {
  const int code = SSL_get_error(ssl, result);
  const int savedErrno = errno;
  switch (code) {
    case SSL_ERROR_WANT_READ: return {Outcome::Kind::WaitToRead, {}};
    case SSL_ERROR_WANT_WRITE: return {Outcome::Kind::WaitToWrite, {}};
    case SSL_ERROR_ZERO_RETURN: return {Outcome::Kind::End, asio::error::eof};
    case SSL_ERROR_SYSCALL: {
      const unsigned long queued = ERR_get_error();
      ERR_clear_error();
      if (queued != 0) return {Outcome::Kind::Failed, asio::error_code(static_cast<int>(queued), asio::error::get_ssl_category())};
      // A peer that closes without TLS's closing alert.
      if (savedErrno == 0) return {Outcome::Kind::End, asio::ssl::error::stream_truncated};
      return {Outcome::Kind::Failed, asio::error_code(savedErrno, asio::system_category())};
    }
    default: {
      const unsigned long queued = ERR_get_error();
      ERR_clear_error();
      if (ERR_GET_REASON(queued) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        return {Outcome::Kind::End, asio::ssl::error::stream_truncated};
      return {Outcome::Kind::Failed, asio::error_code(static_cast<int>(queued), asio::error::get_ssl_category())};
    }
  }
}

// Runs `step` once the socket is ready as `outcome` asks; `failed` with the
// socket's error. Nothing runs after close().
template <class Step, class Failed>
void whenReady(const std::shared_ptr<TLSState>& state, Outcome::Kind kind, Step step, Failed failed) {
  const auto wait = kind == Outcome::Kind::WaitToWrite ? asio::socket_base::wait_write : asio::socket_base::wait_read;
  state->socket.async_wait(wait, [state, step = std::move(step), failed = std::move(failed)](const asio::error_code& ec) mutable {
    if (state->closed || ec == asio::error::operation_aborted) return;
    if (ec) return failed(ec);
    step();
  });
}

class TLSStream final : public SecuringStream {
 public:
  explicit TLSStream(std::shared_ptr<TLSState> state) : state_(std::move(state)) {}
  ~TLSStream() override { close(); }

  void asyncHandshake(HandshakeHandler handler) override {
    auto state = state_;
    if (state->ssl) {
      // Never from inside the call: the first step may already fail.
      return asio::post(state->socket.get_executor(), [state, handler = std::move(handler)]() mutable {
        if (!state->closed) handshake(state, std::move(handler));
      });
    }
    state->socket.async_wait(asio::socket_base::wait_read, [state, handler = std::move(handler)](const asio::error_code& ec) mutable {
      if (state->closed || ec == asio::error::operation_aborted) return;
      PFErrorRef error;
      if (ec) return handler(secureError("The connection failed.", errorFromAsio(ec)), nullptr);
      if (!state->makeSession(&error)) return handler(error, nullptr);
      handshake(state, std::move(handler));
    });
  }

  static void handshake(const std::shared_ptr<TLSState>& state, HandshakeHandler handler) {
    ERR_clear_error();
    errno = 0;
    const int result = SSL_do_handshake(state->ssl);
    auto& evaluation = state->evaluation;
    if (result == 1) {
      // Refused certificates end the handshake; one that passes leaves its
      // trust. A resumed session was judged by what it holds.
      const auto& trust = SSL_session_reused(state->ssl) == 1 ? state->sessionTrust : evaluation.trust;
      if (!trust) return handler(secureError("The peer presented no certificate."), nullptr);
      return handler(nullptr, trust);
    }
    auto fail = [state, handler](const asio::error_code& ec) {
      if (state->evaluation.refusal) return handler(state->evaluation.refusal, nullptr);
      handler(secureError(PFFormat("The TLS handshake failed: %@.", ec.message()), tlsErrorFromAsio(ec)), nullptr);
    };
    const Outcome outcome = outcomeOf(state->ssl, result);
    switch (outcome.kind) {
      case Outcome::Kind::WaitToRead:
      case Outcome::Kind::WaitToWrite:
        return whenReady(state, outcome.kind, [state, handler]() mutable { handshake(state, std::move(handler)); }, fail);
      case Outcome::Kind::End: return fail(asio::ssl::error::stream_truncated);
      case Outcome::Kind::Failed: return fail(outcome.failure);
    }
  }

  void asyncReadSome(std::uint8_t* buffer, std::size_t size, ReadHandler handler) override {
    auto state = state_;
    PF_ASSERT(state->ssl != nullptr, "%@ before the handshake", __func__);
    // A reader mostly asks once the socket said bytes are there: the read is
    // tried on the next turn (it waits for the socket itself when nothing
    // has come), not after a second wait for what is known already.
    asio::post(state->socket.get_executor(), [state, buffer, size, handler = std::move(handler)]() mutable {
      if (!state->closed) read(state, buffer, size, std::move(handler));
    });
  }

  void asyncWaitUntilReadable(ReadyHandler handler) override {
    auto state = state_;
    PF_ASSERT(state->ssl != nullptr, "%@ before the handshake", __func__);
    auto ready = [state, handler = std::move(handler)] {
      if (!state->closed) handler();
    };
    if (SSL_has_pending(state->ssl)) return asio::post(state->socket.get_executor(), std::move(ready));
    whenReady(state, Outcome::Kind::WaitToRead, ready, [ready](const asio::error_code&) { ready(); });
  }

  // Called only while the stream is open, so the reader's buffer is alive.
  // Takes every record that has come (read ahead in one system call),
  // while there is room, so that the reader sees all the complete frames
  // at once.
  static void read(const std::shared_ptr<TLSState>& state, std::uint8_t* buffer, std::size_t size, ReadHandler handler) {
    if (state->endAfterRead) {
      const Outcome end = *std::exchange(state->endAfterRead, std::nullopt);
      return finishRead(handler, end);
    }
    std::size_t total = 0;
    for (;;) {
      ERR_clear_error();
      errno = 0;
      std::size_t bytes = 0;
      const int result = SSL_read_ex(state->ssl, buffer + total, size - total, &bytes);
      if (result == 1) {
        total += bytes;
        // Only what OpenSSL holds already: one more try at the socket would
        // cost a system call and, with released buffers, a buffer.
        if (total == size || !SSL_has_pending(state->ssl)) return handler(nullptr, total);
        continue;
      }
      const Outcome outcome = outcomeOf(state->ssl, result);
      const bool mustWait = outcome.kind == Outcome::Kind::WaitToRead || outcome.kind == Outcome::Kind::WaitToWrite;
      if (total > 0) {
        // The bytes before an end or a failure are the reader's first; the
        // end comes with its next read.
        if (!mustWait) state->endAfterRead = outcome;
        return handler(nullptr, total);
      }
      if (!mustWait) return finishRead(handler, outcome);
      auto failed = [handler](const asio::error_code& ec) { handler(tlsErrorFromAsio(ec), 0); };
      return whenReady(
          state, outcome.kind, [state, buffer, size, handler]() mutable { read(state, buffer, size, std::move(handler)); },
          std::move(failed));
    }
  }

  // A peer that closes without TLS's closing alert ends the stream like one
  // that sends it: the frames' lengths show a cut in the data.
  static void finishRead(const ReadHandler& handler, const Outcome& outcome) {
    if (outcome.kind == Outcome::Kind::End) return handler(nullptr, 0);
    handler(tlsErrorFromAsio(outcome.failure), 0);
  }

  void asyncWriteAll(std::vector<Buffer> buffers, WriteHandler handler) override {
    auto state = state_;
    PF_ASSERT(state->ssl != nullptr, "%@ before the handshake", __func__);
    // One buffer, so that a frame (a 4-byte header and a body) goes out as
    // one record.
    std::size_t total = 0;
    for (const auto& [data, size] : buffers) total += size;
    state->writeBuffer.clear();
    state->writeBuffer.reserve(total);
    for (const auto& [data, size] : buffers) state->writeBuffer.insert(state->writeBuffer.end(), data, data + size);
    write(state, std::move(handler), true);
  }

  // The whole buffer in one call, retried with the same arguments until it
  // is out (what OpenSSL asks of a write that had to wait). The handler
  // never runs from inside asyncWriteAll.
  static void write(const std::shared_ptr<TLSState>& state, WriteHandler handler, bool inCall) {
    auto finish = [state, inCall](WriteHandler done, PFErrorRef error) {
      // A connection sends in bursts and then idles: its write room goes back.
      std::vector<std::uint8_t>().swap(state->writeBuffer);
      if (!inCall) return done(error);
      asio::post(state->socket.get_executor(), [state, done = std::move(done), error] {
        if (!state->closed) done(error);
      });
    };
    if (state->writeBuffer.empty()) return finish(std::move(handler), nullptr);
    ERR_clear_error();
    errno = 0;
    std::size_t written = 0;
    const int result = SSL_write_ex(state->ssl, state->writeBuffer.data(), state->writeBuffer.size(), &written);
    if (result == 1) return finish(std::move(handler), nullptr);
    const Outcome outcome = outcomeOf(state->ssl, result);
    switch (outcome.kind) {
      case Outcome::Kind::WaitToRead:
      case Outcome::Kind::WaitToWrite: {
        auto failed = [handler](const asio::error_code& ec) { handler(tlsErrorFromAsio(ec)); };
        return whenReady(state, outcome.kind, [state, handler]() mutable { write(state, std::move(handler), false); },
                         std::move(failed));
      }
      case Outcome::Kind::End: return finish(std::move(handler), tlsErrorFromAsio(asio::error::broken_pipe));
      case Outcome::Kind::Failed: return finish(std::move(handler), tlsErrorFromAsio(outcome.failure));
    }
  }

  void close() override {
    if (state_->closed) return;
    state_->closed = true;
    auto& socket = state_->socket;
    asio::error_code ignored;
    if (socket.is_open()) {
      socket.shutdown(asio::socket_base::shutdown_both, ignored);
      socket.close(ignored);
    }
  }

 private:
  std::shared_ptr<TLSState> state_;
};

}  // namespace

std::unique_ptr<SecuringStream> makeTLSStream(asio::ip::tcp::socket socket, const KXTRemoteConnection& connection,
                                              PFErrorRef* error) {
  const Role role = connection.securityRole();
  PF_ASSERT(role != Role::None, "%@ has no side to secure it as", connection.description());
  auto close = [&] {
    asio::error_code ignored;
    socket.close(ignored);
  };
  std::shared_ptr<const ParsedIdentity> identity;
  if (const auto& securityIdentity = connection.securityIdentity()) {
    identity = parsedIdentity(securityIdentity, error);
    if (!identity) return close(), nullptr;
  }
  auto context = sharedContext(role, connection.trustedCertificates(), error);
  if (!context) return close(), nullptr;
  auto state = std::make_shared<TLSState>(std::move(socket), std::move(context));
  state->identity = std::move(identity);
  state->evaluation.role = role;
  state->evaluation.policies = connection.trustPolicies();
  if (role == Role::Client)
    state->sessions = connection.TLSSessionStore();
  else
    state->givesUntrustedPeersTickets = connection.givesUntrustedPeersTLSSessionTickets();
  if (role == Role::Client && !state->makeSession(error)) return nullptr;
  return std::make_unique<TLSStream>(std::move(state));
}

}  // namespace kxt_detail

void KXTPrepareToSecureAsServerTrustingCertificates(const std::vector<KXTTLSCertificateRef>& trustedCertificates) {
  PFErrorRef ignored;
  (void)kxt_detail::sharedContext(kxt_detail::Role::Server, trustedCertificates, &ignored);
}

#include "platform/kestrix/detail/KXTTLSStream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <asio/ssl.hpp>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <optional>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFormat.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/detail/KXTAsioStream.h"
#include "platform/kestrix/detail/KXTTrustEvaluation.h"

namespace kxt_detail {
namespace {

using Role = KXTRemoteConnection::SecurityRole;

// The most plaintext one TLS record carries; reads go through a buffer of
// this size, written buffers above kKeptWriteBuffer are given back.
constexpr std::size_t kRecordPlaintext = 16 * 1024;
constexpr std::size_t kKeptWriteBuffer = 64 * 1024;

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

int evaluationIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Replaces OpenSSL's own chain verification for every handshake of ours.
int verifyPeer(X509_STORE_CTX* store, void*) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* evaluation = ssl ? static_cast<TrustEvaluation*>(SSL_get_ex_data(ssl, evaluationIndex())) : nullptr;
  if (!evaluation) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  return evaluation->evaluate(store) ? 1 : 0;
}

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

std::unique_ptr<X509, X509Free> parseCertificate(const PFData& der) {
  const unsigned char* p = der.data();
  X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (certificate && p != der.data() + der.size()) {
    X509_free(certificate);
    return nullptr;
  }
  return std::unique_ptr<X509, X509Free>(certificate);
}

// One context per identity and set of trusted certificates, shared by the
// connections made with them while any lives.
std::string contextKey(Role role, const KXTTLSIdentity* identity, const std::vector<KXTTLSCertificateRef>& trusted) {
  std::string key(1, role == Role::Server ? 'S' : 'C');
  if (identity) {
    key += PFHexEncode(PFSHA256(identity->certificateDataRepresentation()));
    key += PFHexEncode(PFSHA256(identity->privateKeyDataRepresentation()));
  }
  std::vector<std::string> fingerprints;
  for (const auto& certificate : trusted)
    if (certificate) fingerprints.push_back(PFHexEncode(PFSHA256(certificate->dataRepresentation())));
  std::sort(fingerprints.begin(), fingerprints.end());
  for (const auto& fingerprint : fingerprints) key += "," + fingerprint;
  return key;
}

std::shared_ptr<asio::ssl::context> makeContext(Role role, const KXTTLSIdentity* identity,
                                                const std::vector<KXTTLSCertificateRef>& trusted, PFErrorRef* error) {
  SSL_CTX* native = SSL_CTX_new(TLS_method());
  if (!native) return PFSetError(error, secureError("No TLS context: " + openSSLReason())), nullptr;
  auto context = std::make_shared<asio::ssl::context>(native);
  SSL_CTX_set_min_proto_version(native, TLS1_3_VERSION);
  SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION);
  // No resumption: every connection shows its certificate and is judged anew.
  SSL_CTX_set_options(native, SSL_OP_NO_TICKET | SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_num_tickets(native, 0);
  // An idle connection (most of a class, most of the time) gives its record
  // buffers back.
  SSL_CTX_set_mode(native, SSL_MODE_RELEASE_BUFFERS);
  SSL_CTX_set_session_cache_mode(native, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_verify(native, role == Role::Server ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT : SSL_VERIFY_PEER,
                     nullptr);
  SSL_CTX_set_cert_verify_callback(native, verifyPeer, nullptr);

  if (identity) {
    auto certificate = parseCertificate(identity->certificateDataRepresentation());
    const PFData& keyData = identity->privateKeyDataRepresentation();
    const unsigned char* p = keyData.data();
    std::unique_ptr<EVP_PKEY, PKeyFree> key(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(keyData.size())));
    if (!certificate || !key) return PFSetError(error, secureError("The identity cannot be read.")), nullptr;
    if (SSL_CTX_use_certificate(native, certificate.get()) != 1 || SSL_CTX_use_PrivateKey(native, key.get()) != 1 ||
        SSL_CTX_check_private_key(native) != 1) {
      ERR_clear_error();
      return PFSetError(error, secureError("The identity's key does not belong to its certificate.")), nullptr;
    }
  }
  X509_STORE* store = SSL_CTX_get_cert_store(native);
  for (const auto& trustedCertificate : trusted) {
    if (!trustedCertificate) continue;
    auto certificate = parseCertificate(trustedCertificate->dataRepresentation());
    if (!certificate) return PFSetError(error, secureError("A trusted certificate cannot be read.")), nullptr;
    if (X509_STORE_add_cert(store, certificate.get()) != 1) ERR_clear_error();  // a duplicate
  }
  return context;
}

// Making a context costs more than a handshake, so the few last used stay
// made even while no connection holds them (a device that reconnects, a
// class that connects at once).
constexpr std::size_t kKeptContexts = 8;

std::shared_ptr<asio::ssl::context> sharedContext(Role role, const KXTTLSIdentity* identity,
                                                  const std::vector<KXTTLSCertificateRef>& trusted, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  struct Cache {
    std::map<std::string, std::weak_ptr<asio::ssl::context>> byKey;
    std::deque<std::shared_ptr<asio::ssl::context>> recent;
  };
  static auto* cache = new Cache();
  const std::string key = contextKey(role, identity, trusted);
  std::shared_ptr<asio::ssl::context> context;
  if (auto it = cache->byKey.find(key); it != cache->byKey.end()) context = it->second.lock();
  if (!context) {
    context = makeContext(role, identity, trusted, error);
    if (!context) return nullptr;
    std::erase_if(cache->byKey, [](const auto& entry) { return entry.second.expired(); });
    cache->byKey[key] = context;
  }
  std::erase(cache->recent, context);
  cache->recent.push_front(context);
  if (cache->recent.size() > kKeptContexts) cache->recent.pop_back();
  return context;
}

// Everything the pending Asio operations touch lives here, held by each of
// them, so that the stream object may go before their handlers have run.
//
// The TLS session (some 120 KiB of record and handshake buffers) is made
// when it is needed: at once for the side that speaks first, when the first
// bytes arrive for the accepting side. A peer that connects and stays
// silent costs a socket and little more until the handshake time-out.
struct TLSState {
  TLSState(asio::ip::tcp::socket socket, std::shared_ptr<asio::ssl::context> context)
      : context(std::move(context)), pendingSocket(std::move(socket)) {}

  [[nodiscard]] bool makeSession(PFErrorRef* error) {
    stream.emplace(std::move(pendingSocket), *context);
    if (SSL_set_ex_data(stream->native_handle(), evaluationIndex(), &evaluation) == 1) return true;
    ERR_clear_error();
    return PFSetError(error, secureError("No TLS session.")), false;
  }
  asio::ip::tcp::socket& socket() { return stream ? stream->next_layer() : pendingSocket; }

  std::shared_ptr<asio::ssl::context> context;
  asio::ip::tcp::socket pendingSocket;
  std::optional<asio::ssl::stream<asio::ip::tcp::socket>> stream;
  TrustEvaluation evaluation;
  std::vector<std::uint8_t> readBuffer;
  std::vector<std::uint8_t> writeBuffer;
  bool closed = false;
};

class TLSStream final : public SecuringStream {
 public:
  explicit TLSStream(std::shared_ptr<TLSState> state) : state_(std::move(state)) {}
  ~TLSStream() override { close(); }

  void asyncHandshake(HandshakeHandler handler) override {
    auto state = state_;
    if (state->stream) return handshake(state, std::move(handler));
    state->pendingSocket.async_wait(asio::socket_base::wait_read,
                                    [state, handler = std::move(handler)](const asio::error_code& ec) {
                                      if (state->closed || ec == asio::error::operation_aborted) return;
                                      PFErrorRef error;
                                      if (ec) return handler(secureError("The connection failed.", errorFromAsio(ec)), nullptr);
                                      if (!state->makeSession(&error)) return handler(error, nullptr);
                                      handshake(state, handler);
                                    });
  }

  static void handshake(const std::shared_ptr<TLSState>& state, HandshakeHandler handler) {
    const auto type = state->evaluation.role == Role::Server ? asio::ssl::stream_base::server : asio::ssl::stream_base::client;
    state->stream->async_handshake(type, [state, handler = std::move(handler)](const asio::error_code& ec) {
      if (state->closed) return;
      auto& evaluation = state->evaluation;
      if (ec) {
        if (evaluation.refusal) return handler(evaluation.refusal, nullptr);
        return handler(secureError(PFFormat("The TLS handshake failed: %@.", ec.message()), tlsErrorFromAsio(ec)), nullptr);
      }
      // Refused certificates end the handshake; one that passes leaves its trust.
      if (!evaluation.trust) return handler(secureError("The peer presented no certificate."), nullptr);
      handler(nullptr, evaluation.trust);
    });
  }

  void asyncReadSome(std::uint8_t* buffer, std::size_t size, ReadHandler handler) override {
    auto state = state_;
    PF_ASSERT(state->stream.has_value(), "%@ before the handshake", __func__);
    if (state->readBuffer.empty()) state->readBuffer.resize(kRecordPlaintext);
    const std::size_t chunk = std::min(size, state->readBuffer.size());
    state->stream->async_read_some(
        asio::buffer(state->readBuffer.data(), chunk),
        [state, buffer, handler = std::move(handler)](const asio::error_code& ec, std::size_t bytes) {
          // After close() the caller's buffer may be gone: nothing is copied.
          if (state->closed || ec == asio::error::operation_aborted) return;
          // A peer that closes without TLS's closing alert ends the stream like
          // one that sends it: the frames' lengths show a cut in the data.
          if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) return handler(nullptr, 0);
          if (ec) return handler(tlsErrorFromAsio(ec), 0);
          std::memcpy(buffer, state->readBuffer.data(), bytes);
          handler(nullptr, bytes);
        });
  }

  void asyncWriteAll(std::vector<Buffer> buffers, WriteHandler handler) override {
    auto state = state_;
    PF_ASSERT(state->stream.has_value(), "%@ before the handshake", __func__);
    // One buffer: the SSL stream writes one buffer per record, and a frame
    // is a 4-byte header and a body.
    std::size_t total = 0;
    for (const auto& [data, size] : buffers) total += size;
    state->writeBuffer.clear();
    state->writeBuffer.reserve(total);
    for (const auto& [data, size] : buffers) state->writeBuffer.insert(state->writeBuffer.end(), data, data + size);
    asio::async_write(*state->stream, asio::buffer(state->writeBuffer),
                      [state, handler = std::move(handler)](const asio::error_code& ec, std::size_t) {
                        if (state->closed || ec == asio::error::operation_aborted) return;
                        if (state->writeBuffer.capacity() > kKeptWriteBuffer) std::vector<std::uint8_t>().swap(state->writeBuffer);
                        handler(ec ? tlsErrorFromAsio(ec) : nullptr);
                      });
  }

  void close() override {
    if (state_->closed) return;
    state_->closed = true;
    auto& socket = state_->socket();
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
  auto context = sharedContext(role, connection.securityIdentity().get(), connection.trustedCertificates(), error);
  if (!context) return close(), nullptr;
  auto state = std::make_shared<TLSState>(std::move(socket), std::move(context));
  state->evaluation.role = role;
  state->evaluation.policies = connection.trustPolicies();
  if (role == Role::Client && !state->makeSession(error)) return nullptr;
  return std::make_unique<TLSStream>(std::move(state));
}

}  // namespace kxt_detail

// TLS 1.3 sessions kept for resumption (detail/KXTTLSSessions.h).
#include "platform/kestrix/detail/KXTTLSSessions.h"

#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/foundation/PFAssert.h"

struct KXTTLSSessionStore::State {
  ~State() { clear(); }
  void clear() {
    if (session) SSL_SESSION_free(session);
    if (identity) X509_free(identity);
    session = nullptr;
    identity = nullptr;
  }
  // Both references are the store's.
  SSL_SESSION* session = nullptr;
  // The certificate the client presented on the connection given the session.
  X509* identity = nullptr;
};

KXTTLSSessionStore::KXTTLSSessionStore() : state_(std::make_unique<State>()) {}
KXTTLSSessionStore::~KXTTLSSessionStore() = default;
bool KXTTLSSessionStore::hasSession() const { return state_->session != nullptr; }
void KXTTLSSessionStore::clear() { state_->clear(); }

namespace kxt_detail {
namespace {

// A session is resumed by the identity it was made with, or not at all: the
// peer trusted it as the one who presented that identity.
bool presentsIdentity(SSL* ssl, X509* identity) {
  X509* presented = SSL_get_certificate(ssl);
  return presented && identity && X509_cmp(presented, identity) == 0;
}

X509* referenceTo(X509* certificate) { return certificate && X509_up_ref(certificate) == 1 ? certificate : nullptr; }

// The server's sessions of this process, by session id.
class ServerSessions {
 public:
  // Takes over the reference to `session`.
  void keep(SSL_SESSION* session, X509* identity) {
    unsigned length = 0;
    const unsigned char* id = SSL_SESSION_get_id(session, &length);
    X509* held = referenceTo(identity);
    if (length == 0 || !held) {
      if (held) X509_free(held);
      return SSL_SESSION_free(session);
    }
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    // In the order kept, so the oldest go first; an id taken already is
    // only dropped from the order.
    while (!order_.empty() && (byID_.size() >= kKept || now - order_.front().second > kLifetime)) {
      if (auto it = byID_.find(order_.front().first); it != byID_.end() && it->second.kept == order_.front().second)
        forget(it);
      order_.pop_front();
    }
    std::string key(reinterpret_cast<const char*>(id), length);
    if (auto it = byID_.find(key); it != byID_.end()) forget(it);
    byID_.emplace(key, Entry{session, held, now});
    order_.emplace_back(std::move(key), now);
  }

  // The session of `id` for a connection presenting the identity it was
  // made with, fresh, which nobody resumes again: the caller's reference.
  SSL_SESSION* take(const unsigned char* id, int length, SSL* ssl) {
    if (length <= 0) return nullptr;
    Entry entry;
    {
      std::lock_guard lock(mutex_);
      auto it = byID_.find(std::string(reinterpret_cast<const char*>(id), static_cast<std::size_t>(length)));
      if (it == byID_.end()) return nullptr;
      entry = it->second;
      byID_.erase(it);
    }
    const bool usable = Clock::now() - entry.kept <= kLifetime && presentsIdentity(ssl, entry.identity);
    X509_free(entry.identity);
    if (usable) return entry.session;
    SSL_SESSION_free(entry.session);
    return nullptr;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kKept = 1024;
  static constexpr std::chrono::seconds kLifetime{kSessionLifetime};
  struct Entry {
    SSL_SESSION* session = nullptr;
    X509* identity = nullptr;
    Clock::time_point kept;
  };
  void forget(std::unordered_map<std::string, Entry>::iterator it) {
    SSL_SESSION_free(it->second.session);
    X509_free(it->second.identity);
    byID_.erase(it);
  }

  std::mutex mutex_;
  std::unordered_map<std::string, Entry> byID_;
  std::deque<std::pair<std::string, Clock::time_point>> order_;
};

ServerSessions& serverSessions() {
  static auto* sessions = new ServerSessions();
  return *sessions;
}

// One judge serves every context: the TLS stream's.
std::atomic<SessionJudge>& serverJudge() {
  static std::atomic<SessionJudge> judge{nullptr};
  return judge;
}

int storeIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Every server context has the same: a session kept by one serves a
// connection of another (a class's trusted set changes as devices enrol).
const unsigned char kSessionContext[] = "kestrix";

}  // namespace

void keepServerSessions(SSL_CTX* context, SessionJudge judge) {
  PF_PARAMETER_ASSERT(judge != nullptr);
  serverJudge() = judge;
  SSL_CTX_set_session_id_context(context, kSessionContext, sizeof kSessionContext - 1);
  // Stateful tickets, none unless a connection asks for one.
  SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
  SSL_CTX_set_num_tickets(context, 0);
  SSL_CTX_set_timeout(context, kSessionLifetime);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_SERVER | SSL_SESS_CACHE_NO_INTERNAL);
  SSL_CTX_sess_set_new_cb(context, [](SSL* ssl, SSL_SESSION* session) {
    if (SSL_SESSION* copy = SSL_SESSION_dup(session)) serverSessions().keep(copy, SSL_get_certificate(ssl));
    return 0;
  });
  SSL_CTX_sess_set_get_cb(context, [](SSL* ssl, const unsigned char* id, int length, int* copy) -> SSL_SESSION* {
    *copy = 0;
    SSL_SESSION* session = serverSessions().take(id, length, ssl);
    if (!session) return nullptr;
    if (serverJudge().load()(ssl, SSL_SESSION_get0_peer(session))) return session;
    SSL_SESSION_free(session);
    return nullptr;
  });
}

void keepClientSessions(SSL_CTX* context) {
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL);
  SSL_CTX_sess_set_new_cb(context, [](SSL* ssl, SSL_SESSION* session) {
    auto* store = static_cast<KXTTLSSessionStore*>(SSL_get_ex_data(ssl, storeIndex()));
    X509* identity = store ? referenceTo(SSL_get_certificate(ssl)) : nullptr;
    SSL_SESSION* copy = identity ? SSL_SESSION_dup(session) : nullptr;
    if (!copy) {
      if (identity) X509_free(identity);
      return 0;
    }
    auto& state = store->state();
    state.clear();
    state.session = copy;
    state.identity = identity;
    return 0;
  });
}

void setSessionStore(SSL* ssl, KXTTLSSessionStore* store) { SSL_set_ex_data(ssl, storeIndex(), store); }

bool offerStoredSession(SSL* ssl, KXTTLSSessionStore& store, SessionJudge judge) {
  auto& state = store.state();
  SSL_SESSION* session = std::exchange(state.session, nullptr);
  X509* identity = std::exchange(state.identity, nullptr);
  const bool offered = session && SSL_SESSION_is_resumable(session) == 1 &&
                       SSL_SESSION_get_time(session) + SSL_SESSION_get_timeout(session) > time(nullptr) &&
                       presentsIdentity(ssl, identity) && judge(ssl, SSL_SESSION_get0_peer(session)) &&
                       SSL_set_session(ssl, session) == 1;
  if (session) SSL_SESSION_free(session);
  if (identity) X509_free(identity);
  return offered;
}

}  // namespace kxt_detail

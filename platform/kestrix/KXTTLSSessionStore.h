#pragma once
// The TLS session a server last gave a client, kept by the client so that
// its next connection there resumes it (TLS 1.3): one round trip, and no
// certificate sent, signed or parsed on either side. A client keeps one per
// identity and server and sets it on every connection it dials
// (KXTRemoteConnection::setTLSSessionStore); each new session the server
// gives replaces the one kept.
//
// A session is offered once, only by a connection that presents the
// identity the session was made with, while it is fresh, and only when the
// server's certificate it holds passes that connection's own checks and
// chains to one of its anchors (a server let in by the trust decision is
// judged anew by a full handshake). The server judges the client the same
// way; either side declining makes a full handshake.
// Main thread.

#include <memory>

class KXTTLSSessionStore {
 public:
  KXTTLSSessionStore();
  ~KXTTLSSessionStore();
  KXTTLSSessionStore(const KXTTLSSessionStore&) = delete;
  KXTTLSSessionStore& operator=(const KXTTLSSessionStore&) = delete;

  // A session waits to be offered.
  bool hasSession() const;
  void clear();

  // What the TLS layer keeps here (detail/KXTTLSSessions.h).
  struct State;
  State& state() const { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

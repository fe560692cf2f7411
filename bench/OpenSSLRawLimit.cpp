// The machine's limit the class benchmarks hold the daemon against, with
// nothing of ours in it: OpenSSL and the system calls alone.
//   openssl-raw-limit <count> <request-bytes> <answer-bytes> <devices-core>
// This process is the teacher's side: it listens on loopback and forks the
// devices' side (pinned to <devices-core>), which dials <count> mutual TLS 1.3
// connections at once with P-256 certificates, as the class's devices do, and
// answers every request of <request-bytes> with <answer-bytes>. Once every
// handshake is made and each connection has made one round trip it prints
//   handshakes <wall seconds> <teacher CPU seconds>
// and then, for each line "round" on its input, sends one request on every
// connection and waits for every answer:
//   round <wall seconds> <teacher CPU seconds>
// The CPU is this process's alone (getrusage), never the devices'. It ends
// at the end of its input; the devices end with it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "openssl-raw-limit: %s\n", what);
  ERR_print_errors_fp(stderr);
  std::exit(1);
}

struct Identity {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
};

// A self-signed P-256 end-entity certificate, as the class's identities are.
Identity makeIdentity(const char* name) {
  Identity made;
  made.key = EVP_EC_gen("P-256");
  made.certificate = X509_new();
  if (!made.key || !made.certificate) fail("no identity");
  X509_set_version(made.certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(made.certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(made.certificate), -60);
  X509_gmtime_adj(X509_getm_notAfter(made.certificate), 3600);
  X509_NAME* subject = X509_get_subject_name(made.certificate);
  X509_NAME_add_entry_by_NID(subject, NID_commonName, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(name), -1,
                             -1, 0);
  X509_set_issuer_name(made.certificate, subject);
  X509_set_pubkey(made.certificate, made.key);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, made.certificate, made.certificate, nullptr, nullptr, 0);
  for (const auto& [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:FALSE"},
                                   std::pair{NID_key_usage, "critical,digitalSignature"},
                                   std::pair{NID_ext_key_usage, "serverAuth,clientAuth"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) fail("no extension");
    X509_add_ext(made.certificate, extension, -1);
    X509_EXTENSION_free(extension);
  }
  if (X509_sign(made.certificate, made.key, EVP_sha256()) <= 0) fail("no signature");
  return made;
}

// Each side trusts the other's certificate itself (no chain above it).
SSL_CTX* makeContext(bool server, const Identity& own, const Identity& peer) {
  SSL_CTX* context = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
  if (!context) fail("no context");
  SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
  SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION);
  SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
  SSL_CTX_set_num_tickets(context, 0);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_read_ahead(context, 1);
  if (SSL_CTX_use_certificate(context, own.certificate) != 1 || SSL_CTX_use_PrivateKey(context, own.key) != 1)
    fail("the identity was refused");
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  X509_STORE_add_cert(store, peer.certificate);
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  SSL_CTX_set_verify(context, server ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT : SSL_VERIFY_PEER, nullptr);
  return context;
}

double wallSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ownCPUSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One end of one connection: its handshake, then messages of a known size.
struct Connection {
  int socket = -1;
  SSL* ssl = nullptr;
  bool connected = false;
  std::size_t received = 0;  // of the message being read
};

void watch(int poller, Connection& connection, bool forWriting) {
  epoll_event event{};
  event.events = EPOLLIN | (forWriting ? EPOLLOUT : 0u);
  event.data.ptr = &connection;
  if (::epoll_ctl(poller, EPOLL_CTL_MOD, connection.socket, &event) != 0) fail("epoll");
}

void add(int poller, Connection& connection) {
  epoll_event event{};
  event.events = EPOLLIN | EPOLLOUT;
  event.data.ptr = &connection;
  if (::epoll_ctl(poller, EPOLL_CTL_ADD, connection.socket, &event) != 0) fail("epoll");
}

// Drives the handshake; true once it is made.
bool handshake(int poller, Connection& connection) {
  if (connection.connected) return true;
  const int result = SSL_do_handshake(connection.ssl);
  if (result == 1) {
    connection.connected = true;
    watch(poller, connection, false);
    return true;
  }
  const int reason = SSL_get_error(connection.ssl, result);
  if (reason == SSL_ERROR_WANT_READ) watch(poller, connection, false);
  else if (reason == SSL_ERROR_WANT_WRITE) watch(poller, connection, true);
  else fail("a handshake failed");
  return false;
}

// Reads what has come of a message of `size`; true once it is whole.
bool readMessage(Connection& connection, std::size_t size, std::vector<unsigned char>& buffer) {
  for (;;) {
    std::size_t read = 0;
    if (SSL_read_ex(connection.ssl, buffer.data(), size - connection.received, &read) == 1) {
      connection.received += read;
      if (connection.received == size) {
        connection.received = 0;
        return true;
      }
      continue;
    }
    const int reason = SSL_get_error(connection.ssl, 0);
    if (reason == SSL_ERROR_WANT_READ) return false;
    fail("a read failed");
  }
}

void writeMessage(Connection& connection, const std::vector<unsigned char>& message) {
  std::size_t written = 0;
  // Messages of a class fit the socket's buffer: a write that cannot go at
  // once is a fault of the set-up, not a case to wait for.
  if (SSL_write_ex(connection.ssl, message.data(), message.size(), &written) != 1 || written != message.size())
    fail("a write did not go at once");
}

void setNonBlocking(int socket) {
  ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void pinTo(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  ::sched_setaffinity(0, sizeof set, &set);
}

[[noreturn]] void runDevices(std::uint16_t port, std::size_t count, std::size_t requestBytes, std::size_t answerBytes,
                             SSL_CTX* context) {
  const int poller = ::epoll_create1(0);
  std::vector<Connection> connections(count);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (auto& connection : connections) {
    connection.socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (connection.socket < 0 || ::connect(connection.socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      fail("a device cannot connect");
    setNonBlocking(connection.socket);
    connection.ssl = SSL_new(context);
    SSL_set_fd(connection.ssl, connection.socket);
    SSL_set_connect_state(connection.ssl);
    add(poller, connection);
  }
  std::vector<unsigned char> buffer(requestBytes), answer(answerBytes, 0x5a);
  std::vector<epoll_event> events(count);
  for (;;) {
    const int ready = ::epoll_wait(poller, events.data(), static_cast<int>(events.size()), -1);
    if (ready < 0) fail("epoll");
    for (int index = 0; index < ready; ++index) {
      auto& connection = *static_cast<Connection*>(events[static_cast<std::size_t>(index)].data.ptr);
      if (!handshake(poller, connection)) continue;
      while (readMessage(connection, requestBytes, buffer)) writeMessage(connection, answer);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: openssl-raw-limit <count> <request-bytes> <answer-bytes> <devices-core>\n");
    return 2;
  }
  const auto count = static_cast<std::size_t>(std::atol(argv[1]));
  const auto requestBytes = static_cast<std::size_t>(std::atol(argv[2]));
  const auto answerBytes = static_cast<std::size_t>(std::atol(argv[3]));
  const int devicesCore = std::atoi(argv[4]);
  if (count == 0 || requestBytes == 0 || answerBytes == 0) return 2;
  const Identity teacher = makeIdentity("leader: raw"), student = makeIdentity("member: raw");

  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, static_cast<int>(count)) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    fail("cannot listen");

  const double begin = wallSeconds(), cpuBegin = ownCPUSeconds();
  const pid_t devices = ::fork();
  if (devices < 0) fail("no devices");
  if (devices == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    pinTo(devicesCore);
    ::close(listener);
    runDevices(ntohs(address.sin_port), count, requestBytes, answerBytes, makeContext(false, student, teacher));
  }

  SSL_CTX* context = makeContext(true, teacher, student);
  const int poller = ::epoll_create1(0);
  std::vector<Connection> connections(count);
  for (auto& connection : connections) {
    connection.socket = ::accept(listener, nullptr, nullptr);
    if (connection.socket < 0) fail("accept");
    setNonBlocking(connection.socket);
    connection.ssl = SSL_new(context);
    SSL_set_fd(connection.ssl, connection.socket);
    SSL_set_accept_state(connection.ssl);
    add(poller, connection);
  }
  std::vector<unsigned char> request(requestBytes, 0xa5), buffer(answerBytes);
  std::vector<epoll_event> events(count);
  // Runs until every connection has its handshake and has had one answer to
  // a request sent once its handshake was made.
  auto runUntilAnswered = [&](bool sendOnConnect) {
    std::size_t answered = 0;
    while (answered < count) {
      const int ready = ::epoll_wait(poller, events.data(), static_cast<int>(events.size()), 30000);
      if (ready <= 0) fail("the devices stopped answering");
      for (int index = 0; index < ready; ++index) {
        auto& connection = *static_cast<Connection*>(events[static_cast<std::size_t>(index)].data.ptr);
        const bool wasConnected = connection.connected;
        if (!handshake(poller, connection)) continue;
        if (!wasConnected && sendOnConnect) writeMessage(connection, request);
        if (wasConnected || sendOnConnect)
          while (readMessage(connection, answerBytes, buffer)) ++answered;
      }
    }
  };
  runUntilAnswered(true);
  std::printf("handshakes %.6f %.6f\n", wallSeconds() - begin, ownCPUSeconds() - cpuBegin);
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    if (line != "round") continue;
    const double start = wallSeconds(), cpuStart = ownCPUSeconds();
    for (auto& connection : connections) writeMessage(connection, request);
    runUntilAnswered(false);
    std::printf("round %.6f %.6f\n", wallSeconds() - start, ownCPUSeconds() - cpuStart);
    std::fflush(stdout);
  }
  ::kill(devices, SIGTERM);
  ::waitpid(devices, nullptr, 0);
  return 0;
}

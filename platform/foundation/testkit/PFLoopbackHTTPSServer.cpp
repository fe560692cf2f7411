/*
 * Runs a small TLS server inside the test process. The constructor makes the certificates, binds a
 * port the system chooses and starts the thread last; serve() then waits on the listener and on a
 * wake pipe, and passes each connection to handle(), which reads one request, records it and sends
 * the next scripted response. The test's threads and the server thread share the script and the
 * recorded requests under mutex_; the other members serve() uses are set before the thread starts.
 * The destructor wakes the thread, joins it and only then closes the descriptors.
 */
#include "platform/foundation/testkit/PFLoopbackHTTPSServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Also prints OpenSSL's queued errors, which say more than the text when the failure came from
// that library. It never returns, so callers go on without a further check.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "PFLoopbackHTTPSServer: %s\n", what);
  ERR_print_errors_fp(stderr);
  std::abort();
}

EVP_PKEY* makeKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) fail("cannot make a key");
  return key;
}

// The context names the certificate and its issuer because values such as "hash" and "keyid" are
// computed from them; the certificate's public key must therefore be set first. X509_add_ext
// stores a copy, so the extension is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext || !X509_add_ext(cert, ext, -1)) fail("cannot add a certificate extension");
  X509_EXTENSION_free(ext);
}

// Without an issuer the certificate is self-signed: it takes its own name as issuer and is signed
// with its own key. The caller owns the result.
X509* makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
                      bool authority) {
  X509* cert = X509_new();
  // The version field counts from zero, so 2 means X.509 version 3, the one that allows
  // extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Validity starts an hour ago, so a clock slightly behind still accepts the certificate, and
  // ends in seven days.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  addExtension(cert, signer, NID_subject_key_identifier, "hash");
  if (authority) {
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // This copies the issuer's subject key identifier, so the authority must already carry that
    // extension.
    addExtension(cert, signer, NID_authority_key_identifier, "keyid");
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    // Clients check the host against these names, so urlString() must use one of them.
    addExtension(cert, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  }
  // Signing comes last because the signature covers every field and extension set above.
  if (!X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256())) fail("cannot sign a certificate");
  return cert;
}

// `want` is the total size of `into`, not the amount to add: with 30 bytes present and 100 wanted,
// it reads until 70 more have come. False means the client closed, failed or timed out first.
bool readAll(SSL* ssl, std::string& into, std::size_t want) {
  char buffer[4096];
  while (into.size() < want) {
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

struct PFLoopbackHTTPSServer::TLS {
  SSL_CTX* context = nullptr;
  ~TLS() { SSL_CTX_free(context); }
};

// Names match in any letter case, and a repeated field gives its first value.
std::optional<std::string> PFLoopbackHTTPSServer::Request::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (equalsIgnoringCase(n, name)) return v;
  return std::nullopt;
}

PFLoopbackHTTPSServer::PFLoopbackHTTPSServer() : tls_(std::make_unique<TLS>()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "pf-https-XXXXXX").string();
  if (!mkdtemp(pattern.data())) fail("cannot make a folder");
  folder_ = pattern;
  caFile_ = folder_ + "/authority.pem";

  EVP_PKEY* caKey = makeKey();
  X509* ca = makeCertificate(caKey, "Loopback Test Authority", nullptr, nullptr, 1, true);
  EVP_PKEY* serverKey = makeKey();
  X509* server = makeCertificate(serverKey, "localhost", ca, caKey, 2, false);
  FILE* file = std::fopen(caFile_.c_str(), "w");
  if (!file || !PEM_write_X509(file, ca)) fail("cannot write the authority's certificate");
  std::fclose(file);

  tls_->context = SSL_CTX_new(TLS_server_method());
  if (!tls_->context || !SSL_CTX_use_certificate(tls_->context, server) ||
      !SSL_CTX_use_PrivateKey(tls_->context, serverKey) || !SSL_CTX_add1_chain_cert(tls_->context, ca))
    fail("cannot set up TLS");
  // The context holds its own references to the certificates and the key, so the local ones can
  // go.
  X509_free(server);
  X509_free(ca);
  EVP_PKEY_free(serverKey);
  EVP_PKEY_free(caKey);

  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    fail("cannot listen on loopback");
  port_ = ntohs(address.sin_port);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) fail("cannot make a pipe");
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  // Started last, because serve() uses the TLS context, the listener and the pipe at once.
  thread_ = std::thread([this] { serve(); });
}

// The byte makes the pipe readable and so ends the poll in serve(). A connection being handled is
// finished first, and join waits for it. Closing the descriptors before the join could leave the
// thread polling a number already reused.
PFLoopbackHTTPSServer::~PFLoopbackHTTPSServer() {
  const char byte = 0;
  if (::write(wakeWrite_, &byte, 1) != 1) std::abort();
  thread_.join();
  ::close(listener_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void PFLoopbackHTTPSServer::enqueue(Response response) {
  std::lock_guard lock(mutex_);
  scripted_.push_back(std::move(response));
}

// Returns a copy, so a test can examine it while the server thread adds more.
std::vector<PFLoopbackHTTPSServer::Request> PFLoopbackHTTPSServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t PFLoopbackHTTPSServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

std::string PFLoopbackHTTPSServer::urlString(std::string_view path) const {
  return "https://localhost:" + std::to_string(port_) + std::string(path);
}

void PFLoopbackHTTPSServer::serve() {
  // A client that cancels closes its connection before the answer is
  // written; OpenSSL's socket BIO writes with write(2), whose SIGPIPE would
  // end the whole test process. Blocked on this thread, the write fails with
  // EPIPE instead, and the signal, aimed at this thread, goes with it.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Checked before the listener, so shutting down wins over a client still waiting to be
    // accepted.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle(fd);
    ::close(fd);
  }
}

void PFLoopbackHTTPSServer::handle(int fd) {
  // A client that stalls must not hang the test's end.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  SSL* ssl = SSL_new(tls_->context);
  // The SSL object does not own the descriptor: SSL_free leaves it open, and serve() closes it
  // after handle() returns on any path.
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) != 1) {
    SSL_free(ssl);
    return;  // a client that did not trust us, or went away
  }
  std::string data;
  std::size_t headEnd = std::string::npos;
  char buffer[4096];
  // The whole buffer is searched after each read because the blank line may arrive split over two
  // reads. Bytes after it are the start of the body.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) {
      SSL_free(ssl);
      return;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  Request request;
  const std::string head = data.substr(0, headEnd);
  std::size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  const auto firstSpace = requestLine.find(' ');
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
  // 4.
  const auto secondSpace = requestLine.find(' ', firstSpace + 1);
  request.method = requestLine.substr(0, firstSpace);
  request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  std::size_t contentLength = 0;
  // lineEnd stands at the break before the line to be read. The last line has no break after it,
  // as head stops before the blank line, so lineEnd becomes npos and the loop ends after that
  // line.
  while (lineEnd != std::string::npos) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    request.headers.emplace_back(line.substr(0, colon), value);
    if (equalsIgnoringCase(line.substr(0, colon), "Content-Length")) contentLength = std::strtoul(value.c_str(), nullptr, 10);
  }
  // Skips the four bytes of the blank line. Part of the body may be here already; readAll fetches
  // the rest, and without a Content-Length nothing more is awaited.
  request.body = data.substr(headEnd + 4);
  if (!readAll(ssl, request.body, contentLength)) {
    SSL_free(ssl);
    return;
  }
  Response response;
  {
    // The request is recorded before the answer goes out, so a client that has its response can
    // rely on finding the request in requests(). The lock ends before the write, so a slow client
    // does not block the test's calls.
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    if (scripted_.empty()) {
      response.status = 500;
      response.body = "no scripted response";
    } else {
      response = std::move(scripted_.front());
      scripted_.erase(scripted_.begin());
    }
  }
  if (!response.dropConnection) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    // The length is taken from the body here, so a script need not give it. The closing fields
    // tell the client that the connection carries no second request.
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += response.body;
    SSL_write(ssl, out.data(), static_cast<int>(out.size()));
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
}

#pragma once
// Test only (pf_foundation_testkit): an HTTPS server on 127.0.0.1 that
// answers with the responses a test scripts, in order, and keeps every
// request it read. It makes its own certificate authority and a server
// certificate for "localhost" and 127.0.0.1 signed by it, and writes the
// authority's certificate to a PEM file: a transport configured to trust
// that file talks to the server with verification on; one that is not fails.
//
// It serves on a thread of its own, one connection at a time, one request per
// connection ("Connection: close"); tests wait for the client's completion on
// the main loop.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class PFLoopbackHTTPSServer {
 public:
  using Fields = std::vector<std::pair<std::string, std::string>>;
  struct Request {
    std::string method;
    std::string target;  // path and query, as sent
    Fields headers;
    std::string body;
    std::optional<std::string> header(std::string_view name) const;
  };
  struct Response {
    int status = 200;
    Fields headers;
    std::string body;
    // Closes the connection without answering (a server that went away).
    bool dropConnection = false;
  };

  // Starts serving; fails the test process when the port or the
  // certificates cannot be made.
  PFLoopbackHTTPSServer();
  ~PFLoopbackHTTPSServer();
  PFLoopbackHTTPSServer(const PFLoopbackHTTPSServer&) = delete;
  PFLoopbackHTTPSServer& operator=(const PFLoopbackHTTPSServer&) = delete;

  // Queues the answer to the next request not yet answered. With nothing
  // queued the server answers 500 with the body "no scripted response".
  void enqueue(Response response);
  // The requests read so far, in order.
  std::vector<Request> requests() const;
  std::size_t requestCount() const;

  unsigned short port() const { return port_; }
  // "https://localhost:<port><path>"; `path` starts with "/".
  std::string urlString(std::string_view path) const;
  // The PEM file of the server's certificate authority.
  const std::string& trustedCertificatesFile() const { return caFile_; }

 private:
  struct TLS;
  void serve();
  void handle(int fd);

  std::unique_ptr<TLS> tls_;
  int listener_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  unsigned short port_ = 0;
  std::string folder_;
  std::string caFile_;
  mutable std::mutex mutex_;
  std::vector<Response> scripted_;
  std::vector<Request> requests_;
  std::thread thread_;
};

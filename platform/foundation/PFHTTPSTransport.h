#pragma once
// Requests to web services over HTTPS. Callers hold a `PFHTTPSTransport` (so
// a test can hand in another) and send one request at a time through it; the
// answer arrives on the main run loop. `PFCurlHTTPSTransport` is the real one,
// on libcurl: https only (the scheme and every hop), the server's certificate
// always verified, against the system's certificates or the ones configured.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFData.h"
#include "platform/foundation/PFResult.h"
#include "platform/foundation/PFURL.h"

// Header fields in the order given or received; names compare without case.
using PFHTTPHeaderFields = std::vector<std::pair<std::string, std::string>>;
// The first field's value of that name, if any.
std::optional<std::string> PFHTTPHeaderValue(const PFHTTPHeaderFields& fields, std::string_view name);

struct PFHTTPRequest {
  std::string method = "GET";
  PFURL url;
  PFHTTPHeaderFields headers;
  PFData body;
  // Seconds for the whole exchange, connecting included.
  double timeoutSeconds = 60;
};

struct PFHTTPResponse {
  long statusCode = 0;
  // The fields of the final answer (not of an interim "100 Continue").
  PFHTTPHeaderFields headers;
  PFData body;
  std::optional<std::string> headerValue(std::string_view name) const { return PFHTTPHeaderValue(headers, name); }
};

// One header line of an answer as the server sent it (with its line end):
// a status line ("HTTP/...") starts the fields anew, so only the final
// answer's count; "name: value" adds the field with both trimmed of blanks;
// anything else (the blank line, a line without a name) adds nothing.
void PFHTTPResponseTakeHeaderLine(PFHTTPResponse& response, std::string_view line);

// The transport's errors. A status code of the server is an answer, not an
// error: only a request that got no answer fails.
inline constexpr const char* PFHTTPSTransportErrorDomain = "PFHTTPSTransportErrorDomain";
enum class PFHTTPSTransportError : long {
  // Not an https URL, a method or header field with line breaks or NUL.
  InvalidRequest = 1,
  CannotConnect = 2,
  TimedOut = 3,
  // The server's certificate did not verify against the trusted ones.
  UntrustedServer = 4,
  // Cut short, malformed, or larger than the transport takes.
  TransferFailed = 5,
};

class PFHTTPSTransport {
 public:
  using Completion = std::function<void(PFResult<PFHTTPResponse>)>;
  virtual ~PFHTTPSTransport() = default;
  // Sends `request`; `completion` runs once on the main run loop, never
  // inline. Cancelling the token (or releasing it) before then means the
  // completion never runs. Main thread only.
  virtual PFCancelableRef send(PFHTTPRequest request, Completion completion) = 0;
};
using PFHTTPSTransportRef = std::shared_ptr<PFHTTPSTransport>;

class PFCurlHTTPSTransport final : public PFHTTPSTransport {
 public:
  struct Configuration {
    // A PEM file of the certificates to trust instead of the system's (a
    // test's own authority); empty for the system's. Verification of the
    // peer and of its name is never turned off.
    std::string trustedCertificatesFile;
    // Answers with a larger body fail with TransferFailed.
    std::size_t maximumResponseBytes = 16 * 1024 * 1024;
  };
  PFCurlHTTPSTransport() : PFCurlHTTPSTransport(Configuration{}) {}
  explicit PFCurlHTTPSTransport(Configuration configuration);

  PFCancelableRef send(PFHTTPRequest request, Completion completion) override;

 private:
  Configuration configuration_;
};

// The transport a process uses when nothing else was handed in: one
// PFCurlHTTPSTransport with the system's certificates.
PFHTTPSTransportRef PFDefaultHTTPSTransport();

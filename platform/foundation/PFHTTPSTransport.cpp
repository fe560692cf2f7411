/*
 * Sends HTTPS requests with libcurl on worker threads and hands each result to its completion on
 * the main run loop. send first lets refusal turn down a malformed request, and otherwise queues
 * perform, which blocks its worker for the whole transfer while curl calls receiveHeaderLine,
 * receiveBody and progress to fill and watch one Receiver. A shared Transfer links the two sides:
 * cancelling only sets its flag, which progress reads to stop curl and the delivery block reads
 * again before it runs the completion.
 */
#include "platform/foundation/PFHTTPSTransport.h"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <string>

#include "platform/foundation/PFLoadedLibrary.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFWorkerPool.h"

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Line breaks or NUL in a method or field would let a value add fields or
// requests of its own.
bool safeHeaderText(std::string_view text) {
  for (char c : text)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

// Also used for the request method, which like a field name must be a single word: "X-Id" passes,
// "X Id" and "X:Id" do not.
bool safeFieldName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c == ':' || std::isspace(static_cast<unsigned char>(c)) || c == '\0') return false;
  return true;
}

PFErrorRef transportError(PFHTTPSTransportError code, const std::string& text) {
  return PFError::errorWithDomain(PFHTTPSTransportErrorDomain, static_cast<long>(code),
                                  {{PFLocalizedDescriptionKey, PFValue(text)}});
}

// Blanks and line ends off both ends: a server's stray carriage return at a
// line's start is no part of a field's name.
std::string trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// libcurl is loaded at the first request, not with the program: with what
// it brings (another TLS library, Kerberos, LDAP...) it is 3.5 MB of every
// process's resident memory, and most runs of the daemon send no request.
struct CurlLibrary {
  // These can be null if loading fails, so check `problem` before any call. decltype takes each
  // signature from curl's header, which keeps calls through the pointers type-checked, except for
  // variadic arguments.
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
  // Why it could not be loaded; empty once it is.
  std::string problem;
};

// The library, initialised, loaded once for the process (and never
// unloaded: transfers may run on any worker).
const CurlLibrary& curlLibrary() {
  // A function-local static is initialised once even if several workers arrive together; the
  // others wait. A failure is kept as well: later requests report the same problem without another
  // try.
  static const CurlLibrary library = [] {
    CurlLibrary curl;
    PFLoadedLibrary loaded("libcurl.so.4");
    loaded.bind(curl.globalInit, "curl_global_init");
    loaded.bind(curl.easyInit, "curl_easy_init");
    loaded.bind(curl.easySetopt, "curl_easy_setopt");
    loaded.bind(curl.easyPerform, "curl_easy_perform");
    loaded.bind(curl.easyGetinfo, "curl_easy_getinfo");
    loaded.bind(curl.easyCleanup, "curl_easy_cleanup");
    loaded.bind(curl.easyStrerror, "curl_easy_strerror");
    loaded.bind(curl.slistAppend, "curl_slist_append");
    loaded.bind(curl.slistFreeAll, "curl_slist_free_all");
    if (!loaded.isUsable())
      curl.problem = loaded.problem();
    else if (curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      curl.problem = "libcurl could not be initialised";
    return curl;
  }();
  return library;
}

// What one transfer shares between the worker that runs it and the main
// thread that may cancel it.
struct Transfer {
  std::atomic<bool> cancelled{false};
  PFHTTPSTransport::Completion completion;
};

struct Receiver {
  PFHTTPResponse response;
  std::size_t limit = 0;
  bool tooLarge = false;
  Transfer* transfer = nullptr;
};

size_t receiveBody(char* data, size_t size, size_t count, void* context) {
  auto* receiver = static_cast<Receiver*>(context);
  const size_t bytes = size * count;
  // Tested before the copy, so the body never grows past the limit: with a limit of 100 and 90
  // bytes held, a block of 20 is refused whole, while 10 still fit.
  if (receiver->response.body.size() + bytes > receiver->limit) {
    receiver->tooLarge = true;
    return 0;  // curl ends the transfer with a write error
  }
  receiver->response.body.insert(receiver->response.body.end(), data, data + bytes);
  return bytes;
}

size_t receiveHeaderLine(char* data, size_t size, size_t count, void* context) {
  auto* receiver = static_cast<Receiver*>(context);
  const size_t bytes = size * count;
  PFHTTPResponseTakeHeaderLine(receiver->response, std::string_view(data, bytes));
  return bytes;
}

int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero result makes curl abort the transfer. curl calls this even while no data moves, so
  // a stalled transfer can be cancelled too.
  return static_cast<Receiver*>(context)->transfer->cancelled.load() ? 1 : 0;
}

PFResult<PFHTTPResponse> perform(const PFHTTPRequest& request, const PFCurlHTTPSTransport::Configuration& configuration,
                                 Transfer& transfer) {
  const CurlLibrary& library = curlLibrary();
  if (!library.problem.empty())
    return transportError(PFHTTPSTransportError::TransferFailed, "The request could not be prepared: " + library.problem);
  CURL* curl = library.easyInit();
  if (!curl) return transportError(PFHTTPSTransportError::TransferFailed, "The request could not be prepared.");
  Receiver receiver;
  receiver.limit = configuration.maximumResponseBytes;
  receiver.transfer = &transfer;
  curl_slist* fields = nullptr;
  for (const auto& [name, value] : request.headers)
    fields = library.slistAppend(fields, (name + ": " + value).c_str());
  // curl adds "Expect: 100-continue" to larger bodies; the services answer
  // the request itself.
  fields = library.slistAppend(fields, "Expect:");

  library.easySetopt(curl, CURLOPT_URL, request.url.absoluteString().c_str());
  library.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  library.easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Redirects are not followed: a 3xx answer goes to the caller as it is. The values carry an L
  // because easySetopt is variadic and reads a long for these options.
  library.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  library.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  library.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // The given file takes the place of the default certificates; clearing CAPATH keeps the default
  // directory from adding its own.
  if (!configuration.trustedCertificatesFile.empty()) {
    library.easySetopt(curl, CURLOPT_CAINFO, configuration.trustedCertificatesFile.c_str());
    library.easySetopt(curl, CURLOPT_CAPATH, nullptr);
  }
  // A loopback address never goes through a proxy named in the environment.
  library.easySetopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  library.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
  library.easySetopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutSeconds * 1000));
  // This changes only the word on the request line. HEAD also needs NOBODY, or curl would wait for
  // a body that never comes.
  library.easySetopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "HEAD") library.easySetopt(curl, CURLOPT_NOBODY, 1L);
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
    // The size is set even when it is 0, and lets the body hold NUL bytes. curl doesn't copy the
    // body given by POSTFIELDS, so `request` must stay alive until easyPerform returns.
    library.easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    library.easySetopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  }
  library.easySetopt(curl, CURLOPT_HTTPHEADER, fields);
  library.easySetopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
  library.easySetopt(curl, CURLOPT_WRITEDATA, &receiver);
  library.easySetopt(curl, CURLOPT_HEADERFUNCTION, receiveHeaderLine);
  library.easySetopt(curl, CURLOPT_HEADERDATA, &receiver);
  library.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
  library.easySetopt(curl, CURLOPT_XFERINFODATA, &receiver);
  // Progress calls are off by default; without this, cancelling would not stop a running transfer.
  library.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = library.easyPerform(curl);
  long status = 0;
  // Must come before easyCleanup, which frees the handle. The header list is freed only now that
  // curl is done with it.
  library.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  library.slistFreeAll(fields);
  library.easyCleanup(curl);

  if (code == CURLE_OK) {
    // Any status counts as success here, so a 404 or 500 reaches the caller as a response and not
    // as an error.
    receiver.response.statusCode = status;
    return std::move(receiver.response);
  }
  const std::string text = library.easyStrerror(code);
  // Comes before the switch because curl itself reports just a write error in this case, which
  // would hide the real cause.
  if (receiver.tooLarge)
    return transportError(PFHTTPSTransportError::TransferFailed, "The server's answer is larger than allowed.");
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return transportError(PFHTTPSTransportError::InvalidRequest, text);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return transportError(PFHTTPSTransportError::CannotConnect, text);
    case CURLE_OPERATION_TIMEDOUT:
      return transportError(PFHTTPSTransportError::TimedOut, text);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return transportError(PFHTTPSTransportError::UntrustedServer, text);
    default:
      return transportError(PFHTTPSTransportError::TransferFailed, text);
  }
}

std::optional<PFErrorRef> refusal(const PFHTTPRequest& request) {
  if (request.url.scheme() != "https" || request.url.host().empty())
    return transportError(PFHTTPSTransportError::InvalidRequest, "Only https URLs are allowed.");
  if (request.method.empty() || !safeHeaderText(request.method) || !safeFieldName(request.method))
    return transportError(PFHTTPSTransportError::InvalidRequest, "The request's method is not valid.");
  for (const auto& [name, value] : request.headers)
    if (!safeFieldName(name) || !safeHeaderText(value))
      return transportError(PFHTTPSTransportError::InvalidRequest, "A header field of the request is not valid.");
  // Written as a negated comparison so that NaN is refused as well.
  if (!(request.timeoutSeconds > 0))
    return transportError(PFHTTPSTransportError::InvalidRequest, "The request's time-out must be positive.");
  return std::nullopt;
}

}  // namespace

void PFHTTPResponseTakeHeaderLine(PFHTTPResponse& response, std::string_view line) {
  if (line.substr(0, 5) == "HTTP/") {
    // Each status line starts an answer; only the last one's fields count.
    response.headers.clear();
    return;
  }
  // Splits at the first colon, so "Date: 10:30" gives "Date" and "10:30". The blank line that ends
  // the fields has no colon and is skipped. Repeated fields are each kept, in order of arrival.
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string name = trimmed(line.substr(0, colon));
  // A line of blanks before its colon names nothing.
  if (name.empty()) return;
  response.headers.emplace_back(std::move(name), trimmed(line.substr(colon + 1)));
}

std::optional<std::string> PFHTTPHeaderValue(const PFHTTPHeaderFields& fields, std::string_view name) {
  for (const auto& [n, v] : fields)
    if (equalsIgnoringCase(n, name)) return v;
  return std::nullopt;
}

PFCurlHTTPSTransport::PFCurlHTTPSTransport(Configuration configuration) : configuration_(std::move(configuration)) {}

PFCancelableRef PFCurlHTTPSTransport::send(PFHTTPRequest request, Completion completion) {
  auto transfer = std::make_shared<Transfer>();
  transfer->completion = std::move(completion);
  auto deliver = [transfer](PFResult<PFHTTPResponse> result) {
    PFRunLoop::main().performBlock([transfer, result = std::move(result)]() mutable {
      // Taken here, so what the completion holds goes away on the main
      // thread whether or not it runs.
      auto completion = std::move(transfer->completion);
      transfer->completion = nullptr;
      if (completion && !transfer->cancelled.load()) completion(std::move(result));
    });
  };
  if (auto error = refusal(request)) {
    deliver(*error);
  } else {
    // The task owns the request, a copy of the configuration and a share of the transfer, so the
    // transport may be destroyed while it runs.
    PFWorkerPool::shared().submit([transfer, deliver, request = std::move(request), configuration = configuration_] {
      deliver(perform(request, configuration, *transfer));
    });
  }
  // A weak reference, so a kept cancel handle does not hold on to the completion, and cancelling
  // after the transfer is gone does nothing.
  std::weak_ptr<Transfer> weak = transfer;
  return PFMakeCancelable([weak] {
    if (auto t = weak.lock()) t->cancelled = true;
  });
}

// One transport with the default configuration, built at the first call and shared by all callers.
PFHTTPSTransportRef PFDefaultHTTPSTransport() {
  static PFHTTPSTransportRef transport = std::make_shared<PFCurlHTTPSTransport>();
  return transport;
}

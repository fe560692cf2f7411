#include "platform/foundation/PFHTTPSTransport.h"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <mutex>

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

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
  std::string_view line(data, bytes);
  if (line.substr(0, 5) == "HTTP/") {
    // Each status line starts an answer; only the last one's fields count.
    receiver->response.headers.clear();
    return bytes;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0)
    receiver->response.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
  return bytes;
}

int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Receiver*>(context)->transfer->cancelled.load() ? 1 : 0;
}

PFResult<PFHTTPResponse> perform(const PFHTTPRequest& request, const PFCurlHTTPSTransport::Configuration& configuration,
                                 Transfer& transfer) {
  initialiseCurlOnce();
  CURL* curl = curl_easy_init();
  if (!curl) return transportError(PFHTTPSTransportError::TransferFailed, "The request could not be prepared.");
  Receiver receiver;
  receiver.limit = configuration.maximumResponseBytes;
  receiver.transfer = &transfer;
  curl_slist* fields = nullptr;
  for (const auto& [name, value] : request.headers)
    fields = curl_slist_append(fields, (name + ": " + value).c_str());
  // curl adds "Expect: 100-continue" to larger bodies; the services answer
  // the request itself.
  fields = curl_slist_append(fields, "Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, request.url.absoluteString().c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!configuration.trustedCertificatesFile.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, configuration.trustedCertificatesFile.c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }
  // A loopback address never goes through a proxy named in the environment.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutSeconds * 1000));
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeaderLine);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &receiver);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &receiver);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(fields);
  curl_easy_cleanup(curl);

  if (code == CURLE_OK) {
    receiver.response.statusCode = status;
    return std::move(receiver.response);
  }
  const std::string text = curl_easy_strerror(code);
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
  if (!(request.timeoutSeconds > 0))
    return transportError(PFHTTPSTransportError::InvalidRequest, "The request's time-out must be positive.");
  return std::nullopt;
}

}  // namespace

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
    PFWorkerPool::shared().submit([transfer, deliver, request = std::move(request), configuration = configuration_] {
      deliver(perform(request, configuration, *transfer));
    });
  }
  std::weak_ptr<Transfer> weak = transfer;
  return PFMakeCancelable([weak] {
    if (auto t = weak.lock()) t->cancelled = true;
  });
}

PFHTTPSTransportRef PFDefaultHTTPSTransport() {
  static PFHTTPSTransportRef transport = std::make_shared<PFCurlHTTPSTransport>();
  return transport;
}

/*
 * Runs the curl-based transport against an HTTPS server on the loopback interface. Requests go
 * through a helper that sends and then pumps the main loop, because completions arrive there and
 * not inside send. Tests then compare two views: the result the client got and the requests the
 * server recorded. The second view shows whether a refusal came before anything was sent.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFHTTPSTransport.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFLoopbackHTTPSServer.h"

namespace {

// Dereferences the parsed URL unchecked, so callers must pass text that parses.
PFHTTPRequest requestTo(const std::string& url) {
  PFHTTPRequest request;
  request.url = *PFURL::URLWithString(url);
  request.timeoutSeconds = 30;
  return request;
}

// Sends and runs the main loop until the completion ran.
PFResult<PFHTTPResponse> exchange(PFHTTPSTransport& transport, PFHTTPRequest request, bool* ranInline = nullptr) {
  // Declared before the token, so it is destroyed after it: the completion writes here by
  // reference, and releasing the token cancels a request still under way.
  std::optional<PFResult<PFHTTPResponse>> result;
  auto token = transport.send(std::move(request), [&](PFResult<PFHTTPResponse> r) {
    EXPECT_TRUE(PFIsMainThread());
    result.emplace(std::move(r));
  });
  // Read before the loop turns, so true would mean the completion ran inside send.
  if (ranInline) *ranInline = result.has_value();
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return result.has_value(); }));
  // Reached when the wait ran out. The foreign domain also makes transportErrorCode report a
  // failure.
  if (!result) return PFError::errorWithDomain("test", 0);
  return *result;
}

// Returns 0 for a success and checks the domain itself, so callers compare only the code.
long transportErrorCode(const PFResult<PFHTTPResponse>& result) {
  if (result.ok()) return 0;
  EXPECT_EQ(result.error()->domain(), PFHTTPSTransportErrorDomain);
  return result.error()->code();
}

}  // namespace

TEST(PFHTTPSTransport, ExchangesWithATrustedServerOnTheMainLoop) {
  PFLoopbackHTTPSServer server;
  // A 503 is still a completed exchange: the result is ok, and the status is left for the caller
  // to judge.
  server.enqueue({503, {{"Retry-After", "7"}, {"X-Trace", "a b"}}, "{\"busy\":true}"});
  PFCurlHTTPSTransport transport({server.trustedCertificatesFile()});

  auto request = requestTo(server.urlString("/v1/reset?x=1"));
  request.method = "POST";
  request.headers = {{"Content-Type", "application/json"}, {"X-Client", "lessonary"}};
  request.body = PFDataFromString("{\"a\":1}");
  // Starts as true so that the check below fails unless exchange really stored false.
  bool ranInline = true;
  auto result = exchange(transport, request, &ranInline);
  EXPECT_FALSE(ranInline);
  ASSERT_TRUE(result.ok()) << result.error()->verboseDescription();
  EXPECT_EQ(result->statusCode, 503);
  // Header names are looked up without regard to case.
  EXPECT_EQ(result->headerValue("retry-after"), "7");
  EXPECT_EQ(result->headerValue("X-TRACE"), "a b");
  EXPECT_EQ(result->headerValue("Missing"), std::nullopt);
  EXPECT_EQ(PFStringFromData(result->body), "{\"busy\":true}");

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/reset?x=1");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].header("X-Client"), "lessonary");
  // libcurl can add "Expect: 100-continue" to a POST on its own; none may reach the server.
  EXPECT_EQ(seen[0].header("Expect"), std::nullopt);
  EXPECT_EQ(seen[0].body, "{\"a\":1}");

  // A plain GET on the same transport: no body, the server's default answer.
  auto plain = exchange(transport, requestTo(server.urlString("/ping")));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->statusCode, 500);
  EXPECT_EQ(server.requests().at(1).method, "GET");
  EXPECT_EQ(server.requests().at(1).body, "");
}

TEST(PFHTTPSTransport, AServerOutsideTheTrustedCertificatesGetsNoRequest) {
  PFLoopbackHTTPSServer server;
  PFLoopbackHTTPSServer other;  // a second authority: trusting it is not trusting the first
  // Neither configuration names the certificate file of the server being called.
  for (const std::string& file : {std::string(), other.trustedCertificatesFile()}) {
    SCOPED_TRACE(file);
    PFCurlHTTPSTransport transport({file});
    auto result = exchange(transport, requestTo(server.urlString("/")));
    EXPECT_EQ(transportErrorCode(result), static_cast<long>(PFHTTPSTransportError::UntrustedServer));
  }
  // Certificates are checked during the TLS handshake, before any HTTP request is sent, so the
  // server must have recorded none.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(PFHTTPSTransport, RefusesWhatIsNotASafeHTTPSRequest) {
  PFLoopbackHTTPSServer server;
  PFCurlHTTPSTransport transport({server.trustedCertificatesFile()});
  const std::string plainURL = "http://localhost:" + std::to_string(server.port()) + "/";
  struct Case {
    const char* what;
    PFHTTPRequest request;
  };
  std::vector<Case> cases;
  cases.push_back({"http", requestTo(plainURL)});
  cases.push_back({"file", requestTo("file:///etc/passwd")});
  auto injected = requestTo(server.urlString("/"));
  // Written out as is, the line break would end this header and start a second one, X-B.
  injected.headers = {{"X-A", "1\r\nX-B: 2"}};
  cases.push_back({"line break in a value", injected});
  auto badName = requestTo(server.urlString("/"));
  badName.headers = {{"X A", "1"}};
  cases.push_back({"space in a name", badName});
  auto badMethod = requestTo(server.urlString("/"));
  // This text would finish the request line early and add one of its own.
  badMethod.method = "GET / HTTP/1.1\r\n";
  cases.push_back({"method", badMethod});
  auto noTime = requestTo(server.urlString("/"));
  // libcurl takes a zero time-out to mean no limit, so the transport has to refuse it instead of
  // passing it on.
  noTime.timeoutSeconds = 0;
  cases.push_back({"no time-out", noTime});
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool ranInline = true;
    auto result = exchange(transport, c.request, &ranInline);
    // Even a request refused for its form completes through the main loop, so callers have one
    // completion path to handle.
    EXPECT_FALSE(ranInline);
    EXPECT_EQ(transportErrorCode(result), static_cast<long>(PFHTTPSTransportError::InvalidRequest));
  }
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(PFHTTPSTransport, FailsAnAnswerCutShortOrTooLarge) {
  PFLoopbackHTTPSServer server;
  // Answers are served in the order queued: the first is cut off, the second has 2048 bytes
  // against the limit of 1024 set below. The two requests must keep that order.
  server.enqueue({200, {}, "", true});
  server.enqueue({200, {}, std::string(2048, 'x')});
  PFCurlHTTPSTransport::Configuration configuration{server.trustedCertificatesFile()};
  configuration.maximumResponseBytes = 1024;
  PFCurlHTTPSTransport transport(configuration);
  EXPECT_EQ(transportErrorCode(exchange(transport, requestTo(server.urlString("/dropped")))),
            static_cast<long>(PFHTTPSTransportError::TransferFailed));
  EXPECT_EQ(transportErrorCode(exchange(transport, requestTo(server.urlString("/large")))),
            static_cast<long>(PFHTTPSTransportError::TransferFailed));
  // Both requests did arrive, so the failures lie in the answers and not in the sending.
  EXPECT_EQ(server.requestCount(), 2u);
}

TEST(PFHTTPSTransport, ACancelledRequestNeverCompletes) {
  PFLoopbackHTTPSServer server;
  server.enqueue({200, {}, "ok"});
  PFCurlHTTPSTransport transport({server.trustedCertificatesFile()});
  bool completed = false;
  auto token = transport.send(requestTo(server.urlString("/")), [&](PFResult<PFHTTPResponse>) { completed = true; });
  // The main loop has not turned since send, so the completion cannot have run yet.
  token->cancel();
  // Released tokens cancel too; keep a second request to know the worker ran.
  bool secondCompleted = false;
  // Either answer will do here, the queued one or the server's default, since only completion is
  // recorded.
  auto second = transport.send(requestTo(server.urlString("/")), [&](PFResult<PFHTTPResponse>) { secondCompleted = true; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return secondCompleted; }));
  // Drains what is still queued, so a late completion of the cancelled request would show up
  // before the final check.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(completed);
}

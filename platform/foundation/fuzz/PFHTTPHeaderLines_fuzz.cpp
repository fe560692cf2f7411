// Feeds arbitrary bytes, cut into lines as libcurl hands a server's header
// lines over (each with its line end), to the reader of an answer's header
// fields. Every field kept has a name, neither name nor value starts or ends
// with blanks or a line end, and the first field of a name is what a lookup
// by that name in any case answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/PFHTTPSTransport.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string flippedCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  PFHTTPResponse response;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    end = end == std::string_view::npos ? input.size() : end + 1;
    PFHTTPResponseTakeHeaderLine(response, input.substr(start, end - start));
    start = end;
  }
  for (const auto& [name, value] : response.headers) {
    if (name.empty() || name.find(':') != std::string::npos) std::abort();
    if (isBlank(name.front()) || isBlank(name.back())) std::abort();
    if (!value.empty() && (isBlank(value.front()) || isBlank(value.back()))) std::abort();
    const auto found = response.headerValue(flippedCase(name));
    if (!found) std::abort();
  }
  if (!response.headers.empty() && response.headerValue(response.headers.front().first) != response.headers.front().second)
    std::abort();
  return 0;
}

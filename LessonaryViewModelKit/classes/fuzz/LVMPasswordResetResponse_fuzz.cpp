// The reset service's answers are outside bytes: any status, fields and
// body must read as a password, nothing, or an error, never a crash.
#include <cstddef>
#include <cstdint>

#include "LessonaryViewModelKit/classes/password_reset/LVMResetStudentManagedVorelIDPasswordOperation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the status, so every row of the table is reached;
  // the second whether a "Retry-After" value comes before the body.
  static const long statuses[] = {200, 204, 400, 401, 403, 404, 500, 503, 302, 0};
  PFHTTPResponse response;
  response.statusCode = statuses[data[0] % (sizeof statuses / sizeof statuses[0])];
  const std::size_t split = data[1] % 8 == 0 ? (size - 2) / 2 : 0;
  response.headers.emplace_back("Retry-After", std::string(reinterpret_cast<const char*>(data + 2), split));
  response.body.assign(data + 2 + split, data + size);
  auto reading = LVMResetStudentManagedVorelIDPasswordOperation::readResponse(response);
  if (!reading.error && reading.resultObject == nullptr && response.statusCode != 200) __builtin_trap();
  const double delay =
      LVMResetStudentManagedVorelIDPasswordOperation::retryDelayForRetryAfter(response.headerValue("Retry-After"));
  if (!(delay >= 3 && delay <= 10)) __builtin_trap();
  return 0;
}

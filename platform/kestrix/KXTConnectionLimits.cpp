/*
 * Holds the process-wide connection limits, reads changes to them from a setting of
 * comma-separated name=value entries, and fits the connection counts to the descriptors the
 * process may open. Parsing works on a copy of the base limits and returns it only if every entry
 * is valid, so a bad setting changes nothing. Making the result effective is a separate step
 * through setProcessLimits. The two descriptor functions read the soft limit on each call and can
 * only lower the configured maximum, apart from the floor of one local connection.
 */
#include "platform/kestrix/KXTConnectionLimits.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/kestrix/KXTError.h"

namespace {
KXTConnectionLimits& current() {
  static KXTConnectionLimits limits;
  return limits;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}
}  // namespace

// Returns a reference to the one shared object, so a caller that keeps it sees later changes made
// by setProcessLimits.
const KXTConnectionLimits& KXTConnectionLimits::processLimits() { return current(); }

void KXTConnectionLimits::setProcessLimits(const KXTConnectionLimits& limits) {
  PF_ASSERT_MAIN_THREAD();
  current() = limits;
}

// Entries apply from left to right, so a repeated name takes its last value. For "frameTimeout=5,
// maximumConnections=100" the two named fields change and the rest stay as in `base`.
std::optional<KXTConnectionLimits> KXTConnectionLimits::limitsFromSetting(const std::string& text,
                                                                           const KXTConnectionLimits& base,
                                                                           PFErrorRef* error) {
  KXTConnectionLimits limits = base;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string entry = trimmed(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // Empty entries are skipped, so a trailing or doubled comma is no error.
    if (entry.empty()) continue;
    const auto equals = entry.find('=');
    const std::string name = trimmed(std::string_view(entry).substr(0, equals));
    const std::string valueText = equals == std::string::npos ? std::string() : trimmed(std::string_view(entry).substr(equals + 1));
    char* end = nullptr;
    const double value = valueText.empty() ? 0 : std::strtod(valueText.c_str(), &end);
    // The whole text must be a number, so "5s" is refused, as are zero, negative values, infinity
    // and NaN. The upper bound keeps the conversion to a 64-bit size_t within range.
    const bool number = !valueText.empty() && end && *end == '\0' && std::isfinite(value) && value > 0 && value < 1e15;
    // Serves byte sizes and counts alike, which must be whole numbers. For 1.5 the field does get
    // 1, but the false result discards the whole copy.
    auto bytes = [&](std::size_t& field) {
      if (number) field = static_cast<std::size_t>(value);
      return number && value == std::floor(value);
    };
    auto seconds = [&](double& field) {
      if (number) field = value;
      return number;
    };
    bool ok = false;
    if (name == "helloTimeout") ok = seconds(limits.helloTimeout);
    else if (name == "handshakeTimeout") ok = seconds(limits.handshakeTimeout);
    else if (name == "frameTimeout") ok = seconds(limits.frameTimeout);
    else if (name == "maximumFrameSize") ok = bytes(limits.maximumFrameSize);
    else if (name == "maximumBufferedBytesPerConnection") ok = bytes(limits.maximumBufferedBytesPerConnection);
    else if (name == "maximumBufferedBytesTotal") ok = bytes(limits.maximumBufferedBytesTotal);
    else if (name == "maximumQueuedWriteBytes") ok = bytes(limits.maximumQueuedWriteBytes);
    else if (name == "maximumTasksInFlightPerSession") ok = bytes(limits.maximumTasksInFlightPerSession);
    else if (name == "maximumConnections") ok = bytes(limits.maximumConnections);
    else if (name == "maximumLocalConnections") ok = bytes(limits.maximumLocalConnections);
    // Also reached for an unknown name, since no branch above has then set `ok`.
    if (!ok) {
      PFSetError(error, KXTErrorWithCodeAndUserInfo(
                            KXTErrorInvalidParameter,
                            {{kKXTInvalidParameterErrorKey, entry},
                             {PFLocalizedDescriptionKey,
                              PFFormat("The connection limit \"%@\" is not a known name with a positive value.", entry)}}));
      return std::nullopt;
    }
  }
  return limits;
}

namespace {
// A quarter of the descriptors (at least 16) stay for everything but the
// network's connections.
std::size_t descriptorReserve(std::size_t soft) { return std::max<std::size_t>(16, soft / 4); }
}  // namespace

std::size_t KXTConnectionLimits::maximumConnectionsForDescriptorLimit() const {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return maximumConnections;
  const auto soft = static_cast<std::size_t>(limit.rlim_cur);
  // With a soft limit of 1024 the reserve is 256, leaving at most 768 connections. With 16 the
  // reserve takes everything and the result is 0.
  return std::min(maximumConnections, soft > descriptorReserve(soft) ? soft - descriptorReserve(soft) : 0);
}

std::size_t KXTConnectionLimits::maximumLocalConnectionsForDescriptorLimit() const {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return maximumLocalConnections;
  const auto soft = static_cast<std::size_t>(limit.rlim_cur);
  const std::size_t network = soft > descriptorReserve(soft) ? soft - descriptorReserve(soft) : 0;
  // Local connections get at most half of the network's share: 768 / 2 = 384 for a soft limit of
  // 1024. The floor of 1 leaves room for a local connection even where the network's share is 0.
  return std::min(maximumLocalConnections, std::max<std::size_t>(1, network / 2));
}

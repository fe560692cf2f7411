/*
 * Turns the fault text into a list of entries and works out from it the faults of a single device.
 * Parsing cuts the text at commas, then each item at "@" for whom it concerns and at "=" for its
 * value; one bad item refuses the whole text and is named in the error. faultsForDevice() later
 * walks the entries in the order written and applies those that match the device, so order matters
 * where two set the same field.
 */
#include "platform/lessonarykit/student/LSKSimulatedDeviceFaults.h"

#include <cmath>
#include <cstdlib>

#include "platform/lessonarykit/LSKError.h"

namespace {
// A decimal number (digits with at most one point), nothing else.
std::optional<double> parseNumber(std::string_view text) {
  // The character filter keeps out what strtod would otherwise take: signs, exponents, hex, "inf"
  // and "nan". Results are therefore never negative, and callers check only upper limits. ".5" and
  // "5." pass, a lone "." does not.
  if (text.empty() || text.size() > 32) return std::nullopt;
  bool point = false;
  bool digit = false;
  for (char c : text) {
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  // A string_view need not end in a NUL, which strtod relies on, hence the copy.
  const std::string copy(text);
  const double value = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

bool isRequestClassName(std::string_view text) {
  if (text == "*") return true;
  if (text.empty() || text.size() > 128) return false;
  for (char c : text) {
    // The cast matters: isalnum is undefined for a negative char, which bytes above 127 can be.
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

// Keeps empty parts, so "a,,b" gives three and a trailing comma gives an empty last one, which the
// parser then refuses as an unknown kind. The parts point into the text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// Whether device `index` of `count` is among an even spread of `percent`.
bool inShare(double percent, std::size_t index, std::size_t count) {
  (void)count;
  // A device is chosen where the running total passes a whole number. At 25 percent, index 3 goes
  // from 0.75 to 1.0 and is in, as are 7 and 11. A crowd gets the share rounded down: 50 percent
  // of 3 devices is one, index 1.
  const auto before = static_cast<long long>(std::floor(static_cast<double>(index) * percent / 100.0));
  const auto through = static_cast<long long>(std::floor(static_cast<double>(index + 1) * percent / 100.0));
  return through > before;
}
}  // namespace

bool LSKSimulatedDeviceFaults::refusesRequestOfClass(const std::string& className) const {
  return refusedRequestClasses.contains(className) || refusedRequestClasses.contains("*");
}

PFResult<LSKSimulatedCrowdFaults> LSKSimulatedCrowdFaults::faultsWithString(std::string_view text) {
  using Result = PFResult<LSKSimulatedCrowdFaults>;
  if (text.size() > kMaximumLength) return Result(LSKInvalidParameterError("faults"));
  LSKSimulatedCrowdFaults faults;
  // Empty text means no faults. It has to return before split(), which would yield one empty item
  // and so an error.
  if (text.empty()) return faults;
  for (std::string_view item : split(text, ',')) {
    const auto bad = [&] { return Result(LSKInvalidParameterError(std::string(item))); };
    Entry entry{};
    std::string_view body = item;
    const std::size_t at = item.find('@');
    if (at != std::string_view::npos) {
      body = item.substr(0, at);
      std::string_view who = item.substr(at + 1);
      if (!who.empty() && who.back() == '%') {
        auto percent = parseNumber(who.substr(0, who.size() - 1));
        if (!percent || *percent > 100.0) return bad();
        entry.percent = *percent;
      } else {
        auto number = parseNumber(who);
        // Whole numbers from 1 to a million; "3.0" counts as 3. The upper bound also keeps the
        // cast below within range. A number beyond the crowd's size is accepted and matches no
        // device.
        if (!number || *number < 1 || *number != std::floor(*number) || *number > 1e6) return bad();
        entry.deviceNumber = static_cast<std::size_t>(*number);
      }
    }
    const std::size_t equals = body.find('=');
    const std::string_view kind = body.substr(0, equals);
    // Keeps a missing value apart from an empty one: "reject-invitation=" has a value, though
    // empty, and is refused.
    const std::optional<std::string_view> value =
        equals == std::string_view::npos ? std::nullopt : std::optional<std::string_view>(body.substr(equals + 1));
    const auto seconds = [&]() -> std::optional<double> {
      if (!value) return std::nullopt;
      auto number = parseNumber(*value);
      // At most 365 days, 31,536,000 seconds.
      if (!number || *number > 86400.0 * 365) return std::nullopt;
      return number;
    };
    if (kind == "slow" || kind == "drop" || kind == "sleep" || kind == "user-change" || kind == "slow-download") {
      auto s = seconds();
      if (!s) return bad();
      entry.seconds = *s;
      // UserChange is what remains when no other name matches, so a kind added to the condition
      // above needs its own arm here.
      entry.kind = kind == "slow"            ? Kind::Slow
                   : kind == "drop"          ? Kind::Drop
                   : kind == "sleep"         ? Kind::Sleep
                   : kind == "slow-download" ? Kind::SlowDownload
                                             : Kind::UserChange;
    } else if (kind == "switch-apps" || kind == "clock-behind" || kind == "clock-ahead") {
      auto s = seconds();
      // An app switch needs some time between steps.
      if (!s || (kind == "switch-apps" && *s < 0.1)) return bad();
      entry.seconds = *s;
      entry.kind = kind == "switch-apps" ? Kind::SwitchApps : kind == "clock-behind" ? Kind::ClockBehind : Kind::ClockAhead;
    } else if (kind == "refuse" || kind == "prompt") {
      // "*" may be refused but not prompted for.
      if (!value || !isRequestClassName(*value) || (kind == "prompt" && *value == "*")) return bad();
      entry.kind = kind == "refuse" ? Kind::Refuse : Kind::Prompt;
      entry.requestClass = std::string(*value);
    } else if (kind == "reject-invitation") {
      if (value) return bad();
      entry.kind = Kind::RejectInvitation;
    } else {
      return bad();
    }
    faults.entries_.push_back(std::move(entry));
  }
  return faults;
}

LSKSimulatedDeviceFaults LSKSimulatedCrowdFaults::faultsForDevice(std::size_t index, std::size_t count) const {
  LSKSimulatedDeviceFaults faults;
  for (const auto& entry : entries_) {
    // An entry carries a number, a share or neither; with neither, both tests let it through for
    // every device.
    if (entry.deviceNumber && *entry.deviceNumber != index + 1) continue;
    if (entry.percent && !inShare(*entry.percent, index, count)) continue;
    // Single values are overwritten, so the last match wins: "slow=1,slow=5@2" gives device 2 five
    // seconds, but the reverse order gives it one. Request classes add up instead.
    switch (entry.kind) {
      case Kind::Slow: faults.answerDelay = entry.seconds; break;
      case Kind::Drop: faults.dropAfter = entry.seconds; break;
      case Kind::Refuse: faults.refusedRequestClasses.insert(entry.requestClass); break;
      case Kind::Sleep: faults.sleepAfter = entry.seconds; break;
      case Kind::UserChange: faults.userChangeAfter = entry.seconds; break;
      case Kind::RejectInvitation: faults.rejectsInvitations = true; break;
      case Kind::SwitchApps: faults.switchAppsEvery = entry.seconds; break;
      // Both clock kinds set the same field and do not add: "clock-behind=30,clock-ahead=10" ends
      // at +10.
      case Kind::ClockBehind: faults.clockOffset = -entry.seconds; break;
      case Kind::ClockAhead: faults.clockOffset = entry.seconds; break;
      case Kind::SlowDownload: faults.downloadDelay = entry.seconds; break;
      case Kind::Prompt: faults.promptedRequestClasses.insert(entry.requestClass); break;
    }
  }
  return faults;
}

/*
 * Reads the wall clock and prints dates in UTC, going through the 1970 epoch that the system clock
 * and gmtime_r count from.
 */
#include "platform/foundation/PFDate.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/foundation/PFRealConversion.h"

PFDate PFDate::now() {
  using namespace std::chrono;
  const double unix = duration<double>(system_clock::now().time_since_epoch()).count();
  return dateWithTimeIntervalSince1970(unix);
}

double PFDate::timeIntervalSinceNow() const { return timeIntervalSinceDate(now()); }

std::string PFDate::description() const {
  // Floor takes -0.5 to -1, so an instant before 1970 prints the second it lies in, not the next
  // one.
  const std::time_t seconds = static_cast<std::time_t>(std::floor(PFBoundedTimeIntervalSince1970(*this)));
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return text;
}

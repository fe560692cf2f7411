/*
 * Checks service types, instance names and numeric addresses by plain string rules, and makes the
 * next name after a collision. The functions keep no state and look nothing up on the network.
 */
#include "platform/lessonarykit/discovery/LSKServiceNames.h"

#include <arpa/inet.h>

#include <cstdlib>

bool lsk_isValidServiceType(const std::string& type) {
  // The shortest type is "_a._tcp": underscore, one character and a five-byte tail make 7.
  if (type.size() < 7 || type[0] != '_') return false;
  const std::string tail = type.substr(type.size() - 5);
  if (tail != "._tcp" && tail != "._udp") return false;
  // The 6 bytes left out are the underscore and the tail: "_http._tcp" has 10 bytes, which leaves
  // the 4 of "http".
  const std::string name = type.substr(1, type.size() - 6);
  if (name.empty() || name.size() > 15 || name.front() == '-' || name.back() == '-') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

bool lsk_isValidServiceName(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  // Unsigned bytes let UTF-8 names through; as signed values, bytes from 0x80 up would be negative
  // and count as control characters.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

bool lsk_isNumericAddress(const std::string& address) {
  if (address.empty() || address.size() > 64) return false;
  unsigned char buffer[16];
  if (inet_pton(AF_INET, address.c_str(), buffer) == 1) return true;
  const auto percent = address.find('%');
  const std::string host = address.substr(0, percent);
  if (percent != std::string::npos) {
    const std::string zone = address.substr(percent + 1);
    if (zone.empty() || zone.size() > 15) return false;
    for (unsigned char c : zone)
      if (c <= 0x20 || c == 0x7F || c == '/' || c == '%') return false;
  }
  return inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

std::string lsk_alternativeServiceName(const std::string& name) {
  std::string base = name;
  long number = 1;
  // A number already there is raised, not stacked: "Desk" gives "Desk #2", and "Desk #2" gives
  // "Desk #3". More than 6 digits count as part of the name, which also keeps the number small
  // enough for strtol and the addition.
  if (const auto hash = name.rfind(" #"); hash != std::string::npos && hash + 2 < name.size()) {
    const std::string digits = name.substr(hash + 2);
    bool allDigits = digits.size() <= 6;
    for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
    if (allDigits) {
      number = std::strtol(digits.c_str(), nullptr, 10);
      base = name.substr(0, hash);
    }
  }
  const std::string suffix = " #" + std::to_string(number + 1);
  // Cut the base at a character boundary so the whole stays one label.
  std::size_t keep = std::min(base.size(), 63 - suffix.size());
  while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
  return base.substr(0, keep) + suffix;
}

/*
 * Lists the interface addresses through getifaddrs and compares addresses by value rather than by
 * spelling. Text is parsed into a family and bytes, so two spellings of one IPv6 address count as
 * the same. Nothing is cached: a membership check walks the interfaces again, while the preferred
 * pick works only on the list it is given.
 */
#include "platform/lessonarykit/transport/LSKLocalDeviceIPAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace {

// The defaulted comparison covers all 16 bytes, so an IPv4 address must keep the 12 bytes after
// its own four at zero.
struct Address {
  int family = AF_UNSPEC;
  std::array<unsigned char, 16> bytes{};
  bool operator==(const Address&) const = default;
};

std::optional<Address> parse(std::string_view text) {
  std::string s(text.substr(0, text.find('%')));  // an IPv6 zone names an interface, not an address
  Address a;
  if (::inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1) {
    a.family = AF_INET;
    return a;
  }
  if (::inet_pton(AF_INET6, s.c_str(), a.bytes.data()) == 1) {
    a.family = AF_INET6;
    // An IPv4-mapped IPv6 address is the IPv4 address.
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(a.bytes.data(), mapped, 12) == 0) {
      std::memmove(a.bytes.data(), a.bytes.data() + 12, 4);
      std::fill(a.bytes.begin() + 4, a.bytes.end(), 0);
      a.family = AF_INET;
    }
    return a;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> LSKLocalDeviceIPAddresses::allIPAddresses() {
  std::vector<std::string> result;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // getifaddrs may list an interface without an address, so the null test has to come before the
    // family is read.
    if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP)) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const int family = entry->ifa_addr->sa_family;
    const void* bytes = nullptr;
    if (family == AF_INET)
      bytes = &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    else if (family == AF_INET6)
      bytes = &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
    if (!bytes || !::inet_ntop(family, bytes, text, sizeof text)) continue;
    if (std::find(result.begin(), result.end(), text) == result.end()) result.emplace_back(text);
  }
  ::freeifaddrs(list);
  return result;
}

bool LSKLocalDeviceIPAddresses::containsIPAddress(std::string_view address) {
  auto wanted = parse(address);
  if (!wanted) return false;
  for (const std::string& own : allIPAddresses())
    if (parse(own) == wanted) return true;
  return false;
}

std::string LSKLocalDeviceIPAddresses::preferredIPAddress(const std::vector<std::string>& addresses) {
  for (const std::string& text : addresses) {
    auto a = parse(text);
    if (a && a->family == AF_INET && a->bytes[0] != 127) return text;
  }
  for (const std::string& text : addresses) {
    auto a = parse(text);
    if (!a || a->family != AF_INET6) continue;
    const bool loopback = std::all_of(a->bytes.begin(), a->bytes.begin() + 15, [](unsigned char b) { return b == 0; }) &&
                          a->bytes[15] == 1;
    // Link-local is fe80::/10: the mask keeps the top two bits of the second byte, so fe80 to febf
    // match, while fec0 does not (0xc0 & 0xc0 is 0xc0, not 0x80).
    const bool linkLocal = a->bytes[0] == 0xfe && (a->bytes[1] & 0xc0) == 0x80;
    if (!loopback && !linkLocal) return text;
  }
  return {};
}

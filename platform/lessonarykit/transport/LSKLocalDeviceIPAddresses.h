#pragma once
// The IP addresses of this computer's interfaces that are up (getifaddrs).

#include <string>
#include <string_view>
#include <vector>

class LSKLocalDeviceIPAddresses {
 public:
  // Text forms (IPv4 dotted, IPv6 without a zone), loopback included,
  // each once, in the order the interfaces list them.
  static std::vector<std::string> allIPAddresses();
  // Whether `address` (IPv4 or IPv6 text, an IPv6 zone ignored) is one of
  // them; text that is no address is not.
  static bool containsIPAddress(std::string_view address);
  // The address a peer on the local network would use: the first IPv4
  // address that is not loopback, else the first global IPv6 one; empty
  // when there is none. Both picks are made from `addresses`.
  static std::string preferredIPAddress(const std::vector<std::string>& addresses);
};

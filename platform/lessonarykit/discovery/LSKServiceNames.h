#pragma once
// Checks of the names a DNS-SD service is made of, shared by the backends
// and the readers of outside records.

#include <string>

// "_name._tcp" or "_name._udp", the name 1 to 15 letters, digits and "-".
bool lsk_isValidServiceType(const std::string& type);
// 1 to 63 bytes (one DNS label) without control characters.
bool lsk_isValidServiceName(const std::string& name);
// A numeric IPv4 or IPv6 address, an IPv6 one optionally with "%interface".
bool lsk_isNumericAddress(const std::string& address);
// The next name to try after a collision: "name #2", then "name #3", ...,
// kept within one DNS label.
std::string lsk_alternativeServiceName(const std::string& name);

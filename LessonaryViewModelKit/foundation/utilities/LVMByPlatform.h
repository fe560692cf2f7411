#pragma once
// A choice of value by build: the second on the desktop build, the first
// elsewhere, with the flag of MXK::P()'s platform primitives read at each call.

#include <utility>

bool lvm_isDeskonKestrix();

template <class T>
T LVMByPlatform(T tabrix, T varnix) {
  return lvm_isDeskonKestrix() ? std::move(varnix) : std::move(tabrix);
}

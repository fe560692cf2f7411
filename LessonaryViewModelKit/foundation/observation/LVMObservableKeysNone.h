#pragma once
// What a view-model class with no key table of its own says instead, in its
// body: why a view follows no key of it (a protocol whose implementations
// list the keys, values a view follows through publishers, values set once
// when it is made). The library's observable-keys check
// (cmake/CheckObservableKeys.cmake) fails on a view-model class that neither
// lists its keys (`observableKeys()`), inherits a class that does, nor says
// this; the reason must not be empty.
#define LVM_NO_OBSERVABLE_KEYS(why) static_assert(sizeof(why) > 1, "say why a view follows no key of this class")

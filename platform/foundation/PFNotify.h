#pragma once
// System-wide notify names for processes of one user: a post counter and a
// 64-bit state per name, kept in a small file under
// $LESSONARY_HOME/run/notify/ (folder mode 0700) and watched with inotify, so
// a post in one process reaches observers in every other.
//
// Calls answer a status (0 on success) the way the callers log it. Tokens are
// process-wide registrations. Posts made between two deliveries of one
// observer coalesce into one delivery; setting a state posts nothing.
//
// A name is encoded into one file name (letters, digits, "-", "_" and a
// non-leading "." kept, every other byte "%XX"), so distinct names never
// share a file and no name leaves the folder. Readers open the file
// read-only, because closing a file opened for writing is itself an inotify
// event.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace PFNotify {

using Status = std::uint32_t;
inline constexpr Status StatusOK = 0;
inline constexpr Status StatusInvalidName = 1;   // empty, or too long once encoded as a file name
inline constexpr Status StatusInvalidToken = 2;
inline constexpr Status StatusFailed = 1000000;  // the file could not be read or written

// Thread-safe.
Status post(std::string_view name);
// A registration for reading and setting the state only. Thread-safe.
Status registerCheck(std::string_view name, int* token);
// Calls `handler` on the main run loop after posts of `name` (by any process)
// until the token is cancelled. Main thread only.
Status registerDispatch(std::string_view name, std::function<void(int token)> handler, int* token);
// Thread-safe. The state of a name never set is 0.
Status getState(int token, std::uint64_t* state);
Status setState(int token, std::uint64_t state);
// Thread-safe; no delivery happens after it returns on the main thread.
Status cancel(int token);

// The folder of the name files.
std::string directory();

}  // namespace PFNotify

#pragma once
// Change events of one file or folder, over inotify, delivered on the main
// run loop. All calls are main-thread only.

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFResult.h"

class PFFileEventSource {
 public:
  enum Event : std::uint32_t {
    Write = 1u << 0,         // a file's content; a folder's entries (added, removed, renamed)
    Delete = 1u << 1,        // the item itself was removed
    Rename = 1u << 2,        // the item itself was moved
    Attribute = 1u << 3,     // the item's metadata (mode, owner, times, link count, attributes)
    ChildChanged = 1u << 4,  // a folder's entry changed content or metadata
    All = Write | Delete | Rename | Attribute | ChildChanged,
  };
  using Handler = std::function<void(std::uint32_t events)>;

  // Calls `handler` on the main run loop with the events (those in `mask`)
  // that happened since the last call, until the token is cancelled or
  // released. After Delete or Rename of a watched file nothing more arrives;
  // watch the folder to follow a file that is replaced by renaming.
  static PFResult<PFCancelableRef> watchPath(std::string_view path, std::uint32_t mask, Handler handler);
};

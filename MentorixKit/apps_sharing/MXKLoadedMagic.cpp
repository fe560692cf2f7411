// libmagic, loaded when a shared document is first checked
// (platform/foundation/PFLoadedFunctions.h says how and why); it brings the
// compression libraries its database needs.

#include <magic.h>

#include "platform/foundation/PFLoadedFunctions.h"

namespace {

PFLoadedLibrary& libmagic() {
  static PFLoadedLibrary library("libmagic.so.1");
  return library;
}

}  // namespace

PF_LOADED_FUNCTION(libmagic, magic_close, 1)
PF_LOADED_FUNCTION(libmagic, magic_file, 2)
PF_LOADED_FUNCTION(libmagic, magic_load, 2)
PF_LOADED_FUNCTION(libmagic, magic_open, 1)

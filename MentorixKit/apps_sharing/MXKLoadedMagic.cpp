// libmagic, loaded when a shared document is first checked
// (platform/foundation/PFLoadedFunctions.h says how and why); it brings the
// compression libraries its database needs.

#include <magic.h>

#include "platform/foundation/PFLoadedFunctions.h"

PF_LOADED_LIBRARY(libmagic, "libmagic.so.1")

PF_LOADED_FUNCTION(libmagic, magic_close, 1)
PF_LOADED_FUNCTION(libmagic, magic_file, 2)
PF_LOADED_FUNCTION(libmagic, magic_load, 2)
PF_LOADED_FUNCTION(libmagic, magic_open, 1)

#include "desktop_glue/LDGFileIcons.h"

PFData ldg_iconTIFFDataForFilePath(const std::string&) { return PFData(); }

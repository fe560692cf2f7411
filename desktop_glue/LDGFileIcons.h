#pragma once
// A file's icon as the desktop shows it (its content type's themed icon),
// as an uncompressed RGBA TIFF; empty data when there is no icon.

#include <string>

#include "platform/foundation/PFData.h"

PFData ldg_iconTIFFDataForFilePath(const std::string& path);

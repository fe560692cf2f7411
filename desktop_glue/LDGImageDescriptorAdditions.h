#pragma once
// An image descriptor as a toolkit image: a system symbol, PNG data, a PNG
// file, or a bundle's PNG resource; nothing when none resolves.

#include "MentorixKit/core/graphics/MXKImageDescriptor.h"
#include "platform/deskframe/DFImage.h"

DFImageRef ldg_image(const MXKImageDescriptor& descriptor);
// The image of PNG data, or nothing.
DFImageRef ldg_imageWithPNGData(const PFData& data, const std::string& name = {});

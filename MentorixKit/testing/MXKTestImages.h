#pragma once
// Pictures for the tests of image bounds: real, decodable PNG and JPEG files
// of any size, made a row at a time so a test never holds the pixels of a
// huge one (an 8192 x 8192 PNG of one colour is about 260 KB), and a JPEG
// whose header claims a size its data does not have.

#include <cstddef>

#include "platform/foundation/PFData.h"

PFData mxk_testPNGOfSize(std::size_t width, std::size_t height);
PFData mxk_testJPEGOfSize(std::size_t width, std::size_t height);
// A small JPEG whose frame header is rewritten to claim width x height.
PFData mxk_testJPEGClaimingSize(std::size_t width, std::size_t height);

#pragma once
// Pictures for the tests of image bounds: real, decodable PNG and JPEG files
// of any size, made a row at a time so a test never holds the pixels of a
// huge one (an 8192 x 8192 PNG of one colour is about 260 KB), and a JPEG
// whose header claims a size its data does not have.

#include <cstddef>

#include "platform/foundation/PFData.h"

// `bitDepth` 8 or 16, of red, green, blue and alpha.
PFData mxk_testPNGOfSize(std::size_t width, std::size_t height, bool interlaced = false, int bitDepth = 8);
PFData mxk_testJPEGOfSize(std::size_t width, std::size_t height, bool progressive = false);
// A small JPEG whose frame header is rewritten to claim width x height.
PFData mxk_testJPEGClaimingSize(std::size_t width, std::size_t height);

// A width x height PNG with a compressed text, profile or international
// text chunk ("zTXt", "iCCP", "iTXt") before its image data, whose stream
// inflates to `inflatedBytes`.
PFData mxk_testPNGWithCompressedChunk(std::size_t width, std::size_t height, const char* type,
                                      std::size_t inflatedBytes);

// The bombs: a transparent width x height PNG whose image data goes on
// inflating for `bytesPastImage` more bytes (written as a taller picture
// whose header then claims fewer rows), and a progressive JPEG whose last
// scan is repeated `repeats` times more.
PFData mxk_testPNGInflatingPastItsRows(std::size_t width, std::size_t height, std::size_t bytesPastImage);
PFData mxk_testProgressiveJPEGRepeatingItsLastScan(std::size_t width, std::size_t height, std::size_t repeats);
// A sound progressive grey JPEG of 64 scans, one coefficient each: many
// scans that together read the picture only once.
PFData mxk_testProgressiveJPEGOfACoefficientAScan(std::size_t width, std::size_t height);

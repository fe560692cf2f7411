#pragma once
// Images inside secure-coded values: stored as their PNG data.

#include <memory>
#include <string_view>

class MXKImage;
class PFCoder;

void mxk_encodeImageForKey(PFCoder& coder, const std::shared_ptr<MXKImage>& image, std::string_view key);
// The image made by the installed image primitives from the data under the
// key, or nothing when there is no data (or no image primitives).
std::shared_ptr<MXKImage> mxk_decodeImageForKey(PFCoder& coder, std::string_view key);

#pragma once
// The pictures of the system symbols that the libraries name ("house.fill",
// "doc", "exclamationmark.circle"...): the desktop icon theme's symbolic
// icon that shows the same thing, drawn from its SVG. A symbol that no
// theme icon shows has no picture here; the libraries draw their own for
// those (the mascots among them). Any thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFImage.h"

class LSKIconTheme;

namespace LSKSystemSymbols {
// The icon theme Debian's desktop uses; hicolor behind it.
inline constexpr const char* kThemeName = "Adwaita";
// The side, in pixels, symbols are drawn at: sharp at a class card's
// mascot on a 4K projector, scaled down everywhere else.
inline constexpr int kPictureSide = 512;

// The theme's icon names for `symbol`, best first (each tried as its
// "-symbolic" form first); empty for a symbol no theme icon shows.
std::vector<std::string> themeIconNames(const std::string& symbol);
// The file of `symbol` in `theme`, or nothing.
std::optional<std::string> themeIconPath(const std::string& symbol, const LSKIconTheme& theme);
// The picture of `symbol` in the desktop's theme (kThemeName over the
// default base folders), drawn at kPictureSide; nothing when it has none.
// Each symbol is drawn once per process.
PFImageRef pictureOfSymbol(const std::string& symbol);
}  // namespace LSKSystemSymbols

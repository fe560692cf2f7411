#pragma once
// One of the desktop's icon themes, searched the freedesktop way: the theme,
// the themes it inherits (depth first, in the order of its "Inherits"), then
// "hicolor"; in each theme every directory whose size fits, else the
// directory of the closest size; last the unthemed icons lying in the base
// folders themselves. Directories and their sizes come from each theme's
// index.theme. Any thread; a theme object is read-only once made.

#include <map>
#include <optional>
#include <string>
#include <vector>

class LSKIconTheme {
 public:
  // The icon files this layer reads; a bigger one is left out.
  static constexpr std::size_t kMaximumIconFileBytes = 1u << 20;

  // $XDG_DATA_HOME/icons (~/.local/share/icons), ~/.icons, "icons" in each
  // of $XDG_DATA_DIRS (/usr/local/share and /usr/share by default), then
  // /usr/share/pixmaps.
  static std::vector<std::string> defaultBaseFolders();

  LSKIconTheme(std::string name, std::vector<std::string> baseFolders);

  // The file of the first of `names` found with one of `extensions` (in
  // that order of preference) for an icon of `size` pixels, or nothing.
  std::optional<std::string> lookupIcon(const std::vector<std::string>& names, int size,
                                        const std::vector<std::string>& extensions = {"png", "svg"}) const;

 private:
  struct Directory {
    enum class Type { fixed, scalable, threshold };
    std::string path;
    Type type = Type::threshold;
    int size = 0;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
  };
  struct Theme {
    std::string name;
    std::vector<Directory> directories;
    std::vector<std::string> inherits;
  };

  const Theme* theme(const std::string& name) const;
  std::optional<std::string> lookupInTheme(const Theme& theme, const std::string& name, int size,
                                           const std::vector<std::string>& extensions) const;
  std::optional<std::string> lookupInChain(const std::string& themeName, const std::vector<std::string>& names,
                                           int size, const std::vector<std::string>& extensions,
                                           std::vector<std::string>& visited) const;

  std::string name_;
  std::vector<std::string> baseFolders_;
  // Every theme of the chain, read when the object is made.
  std::map<std::string, Theme> themes_;
};

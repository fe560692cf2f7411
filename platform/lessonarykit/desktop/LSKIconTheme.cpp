/*
 * Finds the file of a named icon in the icon themes installed under a list of base folders. The
 * constructor reads the index.theme of the chosen theme, of the themes it inherits and of hicolor
 * into memory. Later lookups use these parsed descriptions and touch the disk only to test whether
 * icon files exist. A lookup goes through the theme and its parents depth first, then hicolor,
 * then the icons lying directly in the base folders. Within one theme, a directory that fits the
 * wanted size is preferred to the nearest other one.
 */
#include "platform/lessonarykit/desktop/LSKIconTheme.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace {

constexpr const char* kFallbackTheme = "hicolor";

// Serves for icon files and for index.theme alike. The limit is inclusive, and symbolic links are
// followed.
bool isRegularFileOfAtMost(const std::string& path, std::size_t limit) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= limit;
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An icon name is one file name without its extension.
bool isPlainName(const std::string& name) {
  // Names are joined into paths, so a separator or a dot name would lead out of the theme's
  // folder. Theme names are held to the same rule.
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// The carriage return is trimmed too, so a file with Windows line ends reads the same.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> commaList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // The bound is <= so that the last item, which has no comma after it, is still taken. "16x16,
  // ,32x32" gives "16x16" and "32x32": empty items are dropped, and an empty text gives an empty
  // list.
  while (start <= text.size()) {
    const auto end = std::min(text.find(',', start), text.size());
    std::string item = trimmed(std::string_view(text).substr(start, end - start));
    if (!item.empty()) items.push_back(std::move(item));
    start = end + 1;
  }
  return items;
}

std::optional<int> number(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be a number: "48" gives 48, while "48px", "-1", an empty text and a
  // value too large for int give nothing.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// index.theme as its groups of keys; a file too big or unreadable is none.
using Groups = std::map<std::string, std::map<std::string, std::string>>;
std::optional<Groups> readIndex(const std::string& path) {
  if (!isRegularFileOfAtMost(path, LSKIconTheme::kMaximumIconFileBytes)) return std::nullopt;
  std::ifstream file(path);
  if (!file) return std::nullopt;
  Groups groups;
  std::string group;
  std::string line;
  while (std::getline(file, line)) {
    const std::string text = trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    if (text.front() == '[' && text.back() == ']') {
      group = text.substr(1, text.size() - 2);
      continue;
    }
    const auto equals = text.find('=');
    // A line without "=" and a key before the first group header are both ignored, so a stray line
    // does not spoil the rest of the file.
    if (equals == std::string::npos || group.empty()) continue;
    // emplace keeps the value already there, so the first of two equal keys in a group wins.
    groups[group].emplace(trimmed(std::string_view(text).substr(0, equals)), trimmed(std::string_view(text).substr(equals + 1)));
  }
  return groups;
}

}  // namespace

std::vector<std::string> LSKIconTheme::defaultBaseFolders() {
  std::vector<std::string> folders;
  const char* home = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is treated as unset, and the default folder under HOME takes its
  // place.
  if (dataHome && *dataHome == '/') folders.push_back(std::string(dataHome) + "/icons");
  else if (home && *home == '/') folders.push_back(std::string(home) + "/.local/share/icons");
  if (home && *home == '/') folders.push_back(std::string(home) + "/.icons");
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  // An unset or empty XDG_DATA_DIRS gives the standard pair, searched as /usr/local/share/icons
  // and then /usr/share/icons.
  const std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const auto end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') folders.push_back(dir + "/icons");
    start = end + 1;
  }
  folders.push_back("/usr/share/pixmaps");
  return folders;
}

LSKIconTheme::LSKIconTheme(std::string name, std::vector<std::string> baseFolders)
    : name_(std::move(name)), baseFolders_(std::move(baseFolders)) {
  // The chain read once: the theme, what it inherits, and hicolor.
  std::vector<std::string> pending{name_, kFallbackTheme};
  while (!pending.empty()) {
    const std::string next = pending.back();
    pending.pop_back();
    // Skipping themes already read is what ends the loop when themes inherit each other in a
    // circle.
    if (!isPlainName(next) || themes_.count(next)) continue;
    // The entry is made before an index is looked for, so a theme without one is still known, with
    // no directories and no parents.
    Theme& theme = themes_[next];
    theme.name = next;
    for (const auto& folder : baseFolders_) {
      auto groups = readIndex(folder + "/" + next + "/index.theme");
      if (!groups) continue;
      auto& header = (*groups)["Icon Theme"];
      theme.inherits = commaList(header["Inherits"]);
      for (const auto& path : commaList(header["Directories"])) {
        auto found = groups->find(path);
        // A directory that is listed but has no group of its own has no known size and cannot be
        // matched, so it is left out.
        if (found == groups->end()) continue;
        const auto& keys = found->second;
        auto value = [&](const char* key) -> std::optional<int> {
          auto it = keys.find(key);
          return it == keys.end() ? std::nullopt : number(it->second);
        };
        auto size = value("Size");
        if (!size) continue;
        // Only the unscaled directories: pictures are drawn at their pixel size here.
        if (value("Scale").value_or(1) != 1) continue;
        Directory directory;
        directory.path = path;
        directory.size = *size;
        // These defaults apply when the key is missing or not a valid number. With only Size=48
        // given, the directory gets a range of 48 to 48 and a threshold of 2.
        directory.minSize = value("MinSize").value_or(*size);
        directory.maxSize = value("MaxSize").value_or(*size);
        directory.threshold = value("Threshold").value_or(2);
        auto type = keys.find("Type");
        // A missing or unknown Type counts as Threshold.
        const std::string kind = type == keys.end() ? "Threshold" : type->second;
        directory.type = kind == "Fixed"      ? Directory::Type::fixed
                         : kind == "Scalable" ? Directory::Type::scalable
                                              : Directory::Type::threshold;
        theme.directories.push_back(std::move(directory));
      }
      break;  // the first index.theme found describes the theme
    }
    // Pushed in reverse because pending is taken from the back, so the first parent listed is read
    // first.
    for (auto it = theme.inherits.rbegin(); it != theme.inherits.rend(); ++it) pending.push_back(*it);
  }
}

const LSKIconTheme::Theme* LSKIconTheme::theme(const std::string& name) const {
  auto found = themes_.find(name);
  return found == themes_.end() ? nullptr : &found->second;
}

std::optional<std::string> LSKIconTheme::lookupInTheme(const Theme& theme, const std::string& name, int size,
                                                       const std::vector<std::string>& extensions) const {
  // A Threshold directory of size 48 with threshold 2 fits requests from 46 to 50, and a Scalable
  // one from 16 to 64 fits both ends of its range.
  auto matches = [&](const Directory& d) {
    switch (d.type) {
      case Directory::Type::fixed: return d.size == size;
      case Directory::Type::scalable: return d.minSize <= size && size <= d.maxSize;
      case Directory::Type::threshold: return d.size - d.threshold <= size && size <= d.size + d.threshold;
    }
    return false;
  };
  // How far a directory is from the wanted size, with 0 for a fit. For a request of 40, a Fixed 32
  // gives 8. A Threshold 48 with no MinSize of its own gives 48 - 40 = 8.
  auto distance = [&](const Directory& d) {
    switch (d.type) {
      case Directory::Type::fixed: return std::abs(d.size - size);
      case Directory::Type::scalable:
        if (size < d.minSize) return d.minSize - size;
        if (size > d.maxSize) return size - d.maxSize;
        return 0;
      case Directory::Type::threshold:
        if (size < d.size - d.threshold) return d.minSize - size;
        if (size > d.size + d.threshold) return size - d.maxSize;
        return 0;
    }
    return INT_MAX;
  };
  auto fileIn = [&](const Directory& d) -> std::optional<std::string> {
    // Base folders go before extensions: an icon in an earlier folder wins even if a later folder
    // has it in a preferred extension. All base folders are searched, not just the one whose
    // index.theme was read.
    for (const auto& folder : baseFolders_) {
      for (const auto& extension : extensions) {
        std::string path = folder + "/" + theme.name + "/" + d.path + "/" + name + "." + extension;
        if (isRegularFileOfAtMost(path, kMaximumIconFileBytes)) return path;
      }
    }
    return std::nullopt;
  };
  // The first pass takes directories that fit the size, in the order the index lists them.
  for (const auto& directory : theme.directories) {
    if (!matches(directory)) continue;
    if (auto path = fileIn(directory)) return path;
  }
  std::optional<std::string> closest;
  int smallest = INT_MAX;
  for (const auto& directory : theme.directories) {
    const int d = distance(directory);
    // The distance is lowered only when a file is found, so a nearer directory without the icon
    // does not rule out a farther one that has it. On a tie the directory listed first stays.
    if (d >= smallest) continue;
    if (auto path = fileIn(directory)) {
      closest = std::move(path);
      smallest = d;
    }
  }
  return closest;
}

std::optional<std::string> LSKIconTheme::lookupInChain(const std::string& themeName,
                                                       const std::vector<std::string>& names, int size,
                                                       const std::vector<std::string>& extensions,
                                                       std::vector<std::string>& visited) const {
  // A theme that inherits itself, directly or not, is searched once.
  if (std::find(visited.begin(), visited.end(), themeName) != visited.end()) return std::nullopt;
  visited.push_back(themeName);
  const Theme* found = theme(themeName);
  if (!found) return std::nullopt;
  // All names are tried in this theme before any parent, so a less preferred name here wins over
  // the preferred name in a parent.
  for (const auto& name : names) {
    if (auto path = lookupInTheme(*found, name, size, extensions)) return path;
  }
  for (const auto& parent : found->inherits) {
    if (auto path = lookupInChain(parent, names, size, extensions, visited)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> LSKIconTheme::lookupIcon(const std::vector<std::string>& names, int size,
                                                    const std::vector<std::string>& extensions) const {
  std::vector<std::string> plain;
  for (const auto& name : names) {
    if (isPlainName(name)) plain.push_back(name);
  }
  if (plain.empty()) return std::nullopt;
  std::vector<std::string> visited;
  if (auto path = lookupInChain(name_, plain, size, extensions, visited)) return path;
  // visited is shared with the search above, so if hicolor was already reached by inheritance this
  // call returns at once.
  if (auto path = lookupInChain(kFallbackTheme, plain, size, extensions, visited)) return path;
  // The unthemed icons.
  for (const auto& name : plain) {
    for (const auto& folder : baseFolders_) {
      if (!isFolder(folder)) continue;
      for (const auto& extension : extensions) {
        std::string path = folder + "/" + name + "." + extension;
        if (isRegularFileOfAtMost(path, kMaximumIconFileBytes)) return path;
      }
    }
  }
  return std::nullopt;
}

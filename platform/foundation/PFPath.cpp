/*
 * Builds, splits, cleans and checks slash-separated path strings. The lexical helpers work on the
 * text alone; PFPathIsInside also asks the file system, through resolved(), where symbolic links
 * lead. PFPathByJoiningInside chains these pieces: append, standardize, then test the result
 * against the folder. PFSanitizedPathComponent stands apart and rewrites a single name with the
 * help of utf8Length. No state is kept between calls.
 */
#include "platform/foundation/PFPath.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/foundation/PFError.h"

std::string PFHomeDirectory() {
  if (const char* home = std::getenv("LESSONARY_HOME"); home && *home) return PFStandardizedPath(home);
  const char* user = std::getenv("HOME");
  return PFStandardizedPath(std::string(user && *user ? user : "/") + "/.local/share/lessonary");
}

std::string PFPathByAppendingComponent(std::string_view base, std::string_view component) {
  if (base.empty()) return std::string(component);
  std::string out(base);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  while (!component.empty() && component.front() == '/') component.remove_prefix(1);
  // A base of "/" still has its slash here, so "/" and "a" give "/a", while "a//" and "/b" give
  // "a/b".
  if (out.back() != '/') out.push_back('/');
  out.append(component);
  return out;
}

std::string PFLastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos || path == "/") return std::string(path);
  return std::string(path.substr(slash + 1));
}

std::string PFPathByDeletingLastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  // The parent of "/a" is "/"; cutting at the slash would give an empty string, which is the
  // answer for a path without any slash.
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string PFPathExtension(std::string_view path) {
  const std::string name = PFLastPathComponent(path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

std::string PFStandardizedPath(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(at, end - at);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      // ".." removes the segment before it. With none left to remove, a relative path keeps it and
      // an absolute one drops it: "a/../../b" becomes "../b", but "/../b" becomes "/b".
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!absolute) parts.push_back(part);
    } else {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back('/');
    out.append(parts[i]);
  }
  if (out.empty()) out = ".";
  return out;
}

namespace {

// Length of the valid UTF-8 sequence at `s[i]`, or 0.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n;
  std::uint32_t cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07;
  else return 0;
  if (s.size() - i < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (t & 0x3F);
  }
  // Smallest code point allowed for each length, indexed by n. It rejects overlong forms: the
  // bytes C0 AF decode to 0x2F, a "/", but that is below 0x80, so the pair is not accepted as a
  // character.
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// weakly_canonical: symbolic links resolved where the path exists, the rest
// cleaned lexically.
std::string resolved(std::string_view path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(std::string(path)), ec);
  // The error_code overload reports failure instead of throwing; the lexical form then stands in,
  // with links left unresolved.
  if (ec) return PFStandardizedPath(path);
  return PFStandardizedPath(p.string());
}

}  // namespace

std::string PFSanitizedPathComponent(std::string_view name) {
  constexpr std::size_t kNameMax = 255;
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    const std::size_t n = utf8Length(name, i);
    std::size_t take = n == 0 ? 1 : n;
    const bool bad = n == 0 || c == '/' || c < 0x20 || c == 0x7F;
    const std::size_t add = bad ? 1 : take;
    // Stops before a character that would not fit whole: after 254 bytes a three-byte character
    // ends the result, even if shorter ones follow.
    if (out.size() + add > kNameMax) break;
    if (bad) out.push_back('_');
    else out.append(name.substr(i, take));
    i += take;
  }
  if (out.empty() || out == ".") return "_";
  if (out == "..") return "__";
  return out;
}

bool PFPathIsInside(std::string_view child, std::string_view folder) {
  if (child.empty() || folder.empty()) return false;
  const std::string c = resolved(child);
  std::string f = resolved(folder);
  // The added separator keeps "/a/bc" from counting as inside "/a/b". The root already ends in
  // one.
  if (f != "/") f.push_back('/');
  return c.size() > f.size() && c.compare(0, f.size(), f) == 0;
}

PFResult<std::string> PFPathByJoiningInside(std::string_view folder, std::string_view relative) {
  const std::string joined = PFStandardizedPath(PFPathByAppendingComponent(folder, relative));
  // The leading slash must be tested on `relative` itself, because appending strips it: "/etc"
  // would otherwise pass as a child of the folder. The path returned is the lexical one, not the
  // link-resolved one.
  if (relative.empty() || relative.front() == '/' || !PFPathIsInside(joined, folder))
    return PFError::posixError(EACCES, {{PFFilePathErrorKey, joined}});
  return joined;
}

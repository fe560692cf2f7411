/*
 * Splits URLs into components and builds new ones by editing the absolute string, the only state a
 * PFURL holds. URLWithString validates text before storing it, while the builders percent-encode
 * what they insert. The component accessors run layoutOf again on each call and take raw slices of
 * the string; host, path and query items are decoded only after the cut, so an encoded delimiter
 * stays data. The path editors change the raw path and put it back with withRawPath, leaving
 * scheme, authority, query and fragment as they were.
 */
#include "platform/foundation/PFURL.h"

#include <filesystem>

namespace {

// Where each component sits in the absolute string. `authority` is set when
// the URL has "//" after the scheme.
struct Layout {
  // The views and offsets refer to the string given to layoutOf and hold only while that string is
  // alive and unchanged.
  std::string_view scheme;
  bool hasAuthority = false;
  std::string_view host;  // without the brackets of an IPv6 literal
  std::string_view port;
  std::size_t pathBegin = 0, pathEnd = 0;
  // Flags are kept apart from the views because a bare "?" or "#" gives a component that is
  // present but empty.
  bool hasQuery = false, hasFragment = false;
  std::string_view query, fragment;
};

// Plain ASCII ranges, unlike std::isalpha, do not depend on the C locale.
bool isAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isUnreserved(unsigned char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
// Gives -1 for a non-hex character, so callers test the sign before combining two digits.
int urlHexValue(unsigned char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters kept as they are in a path, besides the unreserved ones.
constexpr std::string_view kPathExtras = "!$&'()*+,;=:@/";
// Without the '/' of kPathExtras, a slash is encoded instead of starting a new segment.
constexpr std::string_view kSegmentExtras = "!$&'()*+,;=:@";
// In a query item: no '&', '=', '+' or '#', which would change how it splits.
constexpr std::string_view kQueryItemExtras = "!$'()*,;:@/?";

// Characters that never appear unencoded in a URL we accept.
bool isRejected(unsigned char c) {
  // Drops space, controls, DEL and all non-ASCII bytes, so "é" has to arrive as "%C3%A9".
  if (c <= 0x20 || c >= 0x7f) return true;
  return std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

Layout layoutOf(std::string_view s) {
  Layout l;
  const std::size_t colon = s.find(':');
  if (colon == std::string_view::npos) return l;
  l.scheme = s.substr(0, colon);
  std::size_t i = colon + 1;
  const std::size_t hash = s.find('#', i);
  const std::size_t end = hash == std::string_view::npos ? s.size() : hash;
  if (hash != std::string_view::npos) {
    l.hasFragment = true;
    l.fragment = s.substr(hash + 1);
  }
  // The search stops at the '#', since a '?' inside the fragment does not start a query.
  const std::size_t question = s.substr(0, end).find('?', i);
  const std::size_t hierEnd = question == std::string_view::npos ? end : question;
  if (question != std::string_view::npos) {
    l.hasQuery = true;
    l.query = s.substr(question + 1, end - question - 1);
  }
  if (s.substr(i, 2) == "//") {
    l.hasAuthority = true;
    i += 2;
    std::size_t authEnd = s.find('/', i);
    if (authEnd == std::string_view::npos || authEnd > hierEnd) authEnd = hierEnd;
    std::string_view authority = s.substr(i, authEnd - i);
    // User information up to the last '@' is dropped, and the colon in "user:word@h" is then not
    // mistaken for the port's.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view hostPort = authority;
    // An IPv6 literal has colons of its own, so the port is looked for only after the bracket:
    // "[::1]:8080" gives "::1" and "8080".
    if (!hostPort.empty() && hostPort.front() == '[') {
      const std::size_t close = hostPort.find(']');
      l.host = hostPort.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      if (close != std::string_view::npos && close + 1 < hostPort.size() && hostPort[close + 1] == ':')
        l.port = hostPort.substr(close + 2);
    } else if (const std::size_t pc = hostPort.rfind(':'); pc != std::string_view::npos) {
      l.host = hostPort.substr(0, pc);
      l.port = hostPort.substr(pc + 1);
    } else {
      l.host = hostPort;
    }
    i = authEnd;
  }
  l.pathBegin = i;
  l.pathEnd = hierEnd;
  return l;
}

// Decoding that falls back to the raw text; only used on strings we built or
// validated, where it cannot fail except for an encoded NUL from a builder.
std::string decodedOrRaw(std::string_view text) {
  auto decoded = PFURL::percentDecode(text);
  return decoded ? *decoded : std::string(text);
}

// The path with "." and ".." segments resolved; encoded dots count as dots, so
// that what path() shows is what was resolved.
std::string removeDotSegments(std::string_view path) {
  std::vector<std::string_view> out;
  bool trailingSlash = false;
  std::size_t i = 1;  // past the leading '/'
  // The bound is inclusive so that a path ending in '/' yields a last, empty segment; "/a/" then
  // keeps its slash.
  while (i <= path.size()) {
    std::size_t next = path.find('/', i);
    if (next == std::string_view::npos) next = path.size();
    std::string_view segment = path.substr(i, next - i);
    const std::string decoded = decodedOrRaw(segment);
    const bool last = next == path.size();
    if (decoded == ".") {
      // A dot segment at the end names a directory: "/a/b/.." becomes "/a/", not "/a".
      trailingSlash = last;
    } else if (decoded == "..") {
      // With nothing left to pop, ".." is ignored, which keeps "/../a" at "/a".
      if (!out.empty()) out.pop_back();
      trailingSlash = last;
    } else {
      // The raw segment is kept, not the decoded one, so escapes such as "%2F" survive in the
      // result. Empty segments from doubled slashes are kept too.
      out.push_back(segment);
      trailingSlash = false;
    }
    i = next + 1;
  }
  std::string result;
  for (auto segment : out) {
    result += '/';
    result += segment;
  }
  if (trailingSlash || result.empty()) result += '/';
  return result;
}

bool validPort(std::string_view port) {
  if (port.empty()) return true;
  // Five digits reach at most 99999, so the sum below cannot overflow an int.
  if (port.size() > 5) return false;
  int value = 0;
  for (unsigned char c : port) {
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value <= 65535;
}

}  // namespace

// Checks the scheme, then every character and escape, and last the authority, which needs a
// layout. Text without a scheme, such as "/a/b" or "a/b", gives nothing; accepted text is stored
// exactly as written, with no change of case.
std::optional<PFURL> PFURL::URLWithString(std::string_view text) {
  if (text.empty() || !isAlpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const unsigned char c = text[i];
    if (c == ':') {
      colon = i;
      break;
    }
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  if (colon == std::string_view::npos) return std::nullopt;

  bool inFragment = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    if (isRejected(c)) return std::nullopt;
    if (c == '#') {
      // A second '#' is refused, because the first one already starts the fragment.
      if (inFragment) return std::nullopt;
      inFragment = true;
    } else if (c == '%') {
      // Both hex digits must lie inside the text; "%4" at the end is refused before text[i + 2] is
      // read.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = urlHexValue(text[i + 1]), lo = urlHexValue(text[i + 2]);
      if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
      i += 2;
    }
  }

  const Layout l = layoutOf(text);
  if (l.hasAuthority) {
    // A scheme cannot contain '/', so with an authority present the first "//" is the one that
    // opens it.
    const std::size_t hostStart = text.find("//") + 2;
    std::string_view authority = text.substr(hostStart, l.pathBegin - hostStart);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') {
      const std::size_t close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      // Only a port may follow the closing bracket, so "[::1]x" is refused.
      if (close + 1 < authority.size() && authority[close + 1] != ':') return std::nullopt;
    } else if (authority.find_first_of("[]") != std::string_view::npos) {
      return std::nullopt;
    }
    if (!validPort(l.port)) return std::nullopt;
  }
  return PFURL(std::string(text));
}

PFURL PFURL::fileURLWithPath(std::string_view path, bool isDirectory) {
  if (path.find('\0') != std::string_view::npos) return PFURL();
  std::string absolute;
  // A relative path is joined to the current working directory, with a slash added only where one
  // is missing. Dot segments stay until URLByStandardizingPath.
  if (path.empty() || path.front() != '/') {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    absolute = cwd + std::string(path);
  } else {
    absolute = std::string(path);
  }
  // '?', '#' and '%' are not in kPathExtras, so a file named "a#b" becomes "a%23b" rather than a
  // path and a fragment.
  std::string text = "file://" + percentEncode(absolute, kPathExtras);
  if (isDirectory && text.back() != '/') text += '/';
  return PFURL(std::move(text));
}

std::string PFURL::scheme() const { return std::string(layoutOf(absolute_).scheme); }

std::string PFURL::host() const { return decodedOrRaw(layoutOf(absolute_).host); }

std::optional<int> PFURL::port() const {
  const std::string_view p = layoutOf(absolute_).port;
  if (p.empty() || !validPort(p)) return std::nullopt;
  int value = 0;
  for (unsigned char c : p) value = value * 10 + (c - '0');
  return value;
}

std::string PFURL::path() const {
  const Layout l = layoutOf(absolute_);
  std::string_view raw = std::string_view(absolute_).substr(l.pathBegin, l.pathEnd - l.pathBegin);
  // The slash is removed before decoding, so an encoded "%2F" at the end stays part of the name.
  if (raw.size() > 1 && raw.back() == '/') raw.remove_suffix(1);
  return decodedOrRaw(raw);
}

// Splits the raw path first and decodes each piece after: "/a%2Fb//c/" gives "/", "a/b" and "c".
// Empty pieces are skipped.
std::vector<std::string> PFURL::pathComponents() const {
  const Layout l = layoutOf(absolute_);
  const std::string_view raw = std::string_view(absolute_).substr(l.pathBegin, l.pathEnd - l.pathBegin);
  std::vector<std::string> components;
  if (raw.empty()) return components;
  if (raw.front() == '/') components.emplace_back("/");
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t next = raw.find('/', i);
    if (next == std::string_view::npos) next = raw.size();
    if (next > i) components.push_back(decodedOrRaw(raw.substr(i, next - i)));
    i = next + 1;
  }
  return components;
}

std::string PFURL::lastPathComponent() const {
  auto components = pathComponents();
  return components.empty() ? std::string() : components.back();
}

std::string PFURL::pathExtension() const {
  const std::string last = lastPathComponent();
  const std::size_t dot = last.rfind('.');
  // A leading dot marks no extension and a final dot leaves none: ".profile" and "a." both give
  // "", "a.tar.gz" gives "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return {};
  return last.substr(dot + 1);
}

// Returns the raw text with its escapes; decoding here would blur an encoded '&' with a separator.
std::optional<std::string> PFURL::query() const {
  const Layout l = layoutOf(absolute_);
  if (!l.hasQuery) return std::nullopt;
  return std::string(l.query);
}

std::optional<std::string> PFURL::fragment() const {
  const Layout l = layoutOf(absolute_);
  if (!l.hasFragment) return std::nullopt;
  return std::string(l.fragment);
}

std::vector<PFURLQueryItem> PFURL::queryItems() const {
  std::vector<PFURLQueryItem> items;
  const Layout l = layoutOf(absolute_);
  std::string_view q = l.query;
  std::size_t i = 0;
  while (l.hasQuery && i <= q.size()) {
    std::size_t next = q.find('&', i);
    if (next == std::string_view::npos) next = q.size();
    const std::string_view piece = q.substr(i, next - i);
    if (!piece.empty()) {
      PFURLQueryItem item;
      const std::size_t eq = piece.find('=');
      // Without '=', eq is npos and the whole piece is the name. "a" then has no value, while "a="
      // has an empty one.
      item.name = decodedOrRaw(piece.substr(0, eq));
      if (eq != std::string_view::npos) item.value = decodedOrRaw(piece.substr(eq + 1));
      items.push_back(std::move(item));
    }
    i = next + 1;
  }
  return items;
}

// Parsing keeps the scheme's case, so "FILE" has to match too; setting bit 0x20 lowers an ASCII
// letter.
bool PFURL::isFileURL() const {
  const std::string_view s = layoutOf(absolute_).scheme;
  if (s.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if ((s[i] | 0x20) != "file"[i]) return false;
  return true;
}

// Judged by the final slash alone, without asking the file system.
bool PFURL::hasDirectoryPath() const {
  const Layout l = layoutOf(absolute_);
  return l.pathEnd > l.pathBegin && absolute_[l.pathEnd - 1] == '/';
}

namespace {
// Rebuilds a URL with its raw path replaced, keeping everything around it.
std::string withRawPath(const std::string& absolute, const Layout& l, std::string_view newPath) {
  // The layout must come from this same string, and newPath must already be percent-encoded.
  return absolute.substr(0, l.pathBegin) + std::string(newPath) + absolute.substr(l.pathEnd);
}
}  // namespace

PFURL PFURL::URLByAppendingPathComponent(std::string_view component, bool isDirectory) const {
  if (isEmpty() || component.find('\0') != std::string_view::npos) return PFURL();
  const Layout l = layoutOf(absolute_);
  std::string path = absolute_.substr(l.pathBegin, l.pathEnd - l.pathBegin);
  if (!component.empty()) {
    if (path.empty() || path.back() != '/') path += '/';
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    path += percentEncode(component, kPathExtras);
  }
  if (isDirectory && (path.empty() || path.back() != '/')) path += '/';
  return PFURL(withRawPath(absolute_, l, path));
}

PFURL PFURL::URLByAppendingPathExtension(std::string_view extension) const {
  if (isEmpty() || extension.find('\0') != std::string_view::npos) return PFURL();
  const Layout l = layoutOf(absolute_);
  std::string path = absolute_.substr(l.pathBegin, l.pathEnd - l.pathBegin);
  // The directory slash is set aside so the extension lands on the name: "/a/b/" with "txt"
  // becomes "/a/b.txt/".
  const bool directory = !path.empty() && path.back() == '/';
  if (directory) path.pop_back();
  if (extension.empty() || extension.find('/') != std::string_view::npos || path.empty() || path.back() == '/')
    return *this;
  path += '.';
  path += percentEncode(extension, kSegmentExtras);
  if (directory) path += '/';
  return PFURL(withRawPath(absolute_, l, path));
}

// The result keeps its final slash, so "/a/b" and "/a/b/" both give "/a/". Repeated calls settle
// at "/", which is returned unchanged.
PFURL PFURL::URLByDeletingLastPathComponent() const {
  const Layout l = layoutOf(absolute_);
  std::string path = absolute_.substr(l.pathBegin, l.pathEnd - l.pathBegin);
  if (path.empty() || path == "/") return *this;
  if (path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  path.erase(slash == std::string::npos ? 0 : slash + 1);
  return PFURL(withRawPath(absolute_, l, path));
}

PFURL PFURL::URLByDeletingPathExtension() const {
  const Layout l = layoutOf(absolute_);
  std::string path = absolute_.substr(l.pathBegin, l.pathEnd - l.pathBegin);
  const bool directory = !path.empty() && path.back() == '/';
  if (directory) path.pop_back();
  const std::size_t slash = path.rfind('/');
  const std::size_t lastStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // The dot must lie past the first character of the last segment; "/a.b/c" and "/.x" stay as they
  // are.
  if (dot == std::string::npos || dot <= lastStart || dot + 1 == path.size()) return *this;
  path.erase(dot);
  if (directory) path += '/';
  return PFURL(withRawPath(absolute_, l, path));
}

PFURL PFURL::URLByAppendingQueryItems(const std::vector<PFURLQueryItem>& items) const {
  if (isEmpty() || items.empty()) return *this;
  const Layout l = layoutOf(absolute_);
  const std::size_t fragmentStart = l.hasFragment ? absolute_.size() - l.fragment.size() - 1 : absolute_.size();
  std::string text = absolute_.substr(0, fragmentStart);
  // A bare "?" needs no '&' before the first item.
  bool needsSeparator = l.hasQuery && !l.query.empty();
  if (!l.hasQuery) text += '?';
  for (const auto& item : items) {
    if (item.name.find('\0') != std::string::npos || (item.value && item.value->find('\0') != std::string::npos))
      return PFURL();
    if (needsSeparator) text += '&';
    text += percentEncode(item.name, kQueryItemExtras);
    if (item.value) {
      text += '=';
      text += percentEncode(*item.value, kQueryItemExtras);
    }
    needsSeparator = true;
  }
  text += absolute_.substr(fragmentStart);
  return PFURL(std::move(text));
}

// Works on the text alone, so symbolic links are not followed; a path without a leading '/' is
// returned unchanged.
PFURL PFURL::URLByStandardizingPath() const {
  const Layout l = layoutOf(absolute_);
  const std::string_view path = std::string_view(absolute_).substr(l.pathBegin, l.pathEnd - l.pathBegin);
  if (path.empty() || path.front() != '/') return *this;
  return PFURL(withRawPath(absolute_, l, removeDotSegments(path)));
}

// Takes unencoded text: '%' is encoded even if listed in allowedExtra, so "%20" becomes "%2520"
// and decodes back to itself.
std::string PFURL::percentEncode(std::string_view text, std::string_view allowedExtra) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The byte must be unsigned for the shift to give an index from 0 to 15; 0xC3 becomes "%C3".
  for (unsigned char c : text) {
    if (isUnreserved(c) || (c != '%' && c != 0 && allowedExtra.find(static_cast<char>(c)) != std::string_view::npos)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// One bad escape fails the whole text. The bytes produced are not checked to be UTF-8.
std::optional<std::string> PFURL::percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = urlHexValue(text[i + 1]), lo = urlHexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const char c = static_cast<char>(hi * 16 + lo);
    // An encoded NUL would cut the text short wherever it becomes a C string
    // (a file path), so it is refused like a malformed escape.
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

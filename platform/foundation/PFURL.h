#pragma once
// File and http(s) URLs: parsing, components, query items, percent-encoding,
// appending and standardising. A URL keeps its absolute string; components are
// parsed from it on demand.
//
// - percentDecode refuses "%00" as well as malformed escapes, and the builders
//   (fileURLWithPath, appending a component, extension or query item) give an
//   empty URL for text with a NUL: a path cut short at a NUL would name a
//   different file.
// - path() drops a trailing "/" (except for "/"); pathComponents() starts with
//   "/" for an absolute path; query items are split on "&" and the first "=",
//   empty pieces skipped, "+" kept as is. Standardising treats encoded dots
//   ("%2E") as dots and never climbs above the root.

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PFURLQueryItem {
  std::string name;
  std::optional<std::string> value;
  bool operator==(const PFURLQueryItem&) const = default;
};

class PFURL {
 public:
  PFURL() = default;
  // Nothing when the text is not a URL with a scheme.
  static std::optional<PFURL> URLWithString(std::string_view text);
  // A file URL for an absolute path ("/a/b" gives "file:///a/b"); a directory
  // URL ends in "/".
  static PFURL fileURLWithPath(std::string_view path, bool isDirectory = false);

  const std::string& absoluteString() const { return absolute_; }
  std::string scheme() const;
  std::string host() const;
  std::optional<int> port() const;
  // The decoded path ("/a b/c" for "file:///a%20b/c").
  std::string path() const;
  std::vector<std::string> pathComponents() const;
  std::string lastPathComponent() const;
  std::string pathExtension() const;
  std::optional<std::string> query() const;
  std::optional<std::string> fragment() const;
  std::vector<PFURLQueryItem> queryItems() const;
  bool isFileURL() const;
  bool hasDirectoryPath() const;
  bool isEmpty() const { return absolute_.empty(); }

  PFURL URLByAppendingPathComponent(std::string_view component, bool isDirectory = false) const;
  PFURL URLByAppendingPathExtension(std::string_view extension) const;
  PFURL URLByDeletingLastPathComponent() const;
  PFURL URLByDeletingPathExtension() const;
  PFURL URLByAppendingQueryItems(const std::vector<PFURLQueryItem>& items) const;
  // Resolves "." and ".." segments of the path.
  PFURL URLByStandardizingPath() const;

  static std::string percentEncode(std::string_view text, std::string_view allowedExtra = "");
  static std::optional<std::string> percentDecode(std::string_view text);

  std::string description() const { return absolute_; }
  auto operator<=>(const PFURL&) const = default;

 private:
  explicit PFURL(std::string absolute) : absolute_(std::move(absolute)) {}
  std::string absolute_;
};

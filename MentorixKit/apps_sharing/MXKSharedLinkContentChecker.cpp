#include "MentorixKit/apps_sharing/MXKSharedLinkContentChecker.h"

#include <magic.h>

#include <array>
#include <cstdio>
#include <string_view>

#include "platform/foundation/PFFileManager.h"

namespace {

// The first bytes of the file: enough for every signature checked here.
std::optional<std::string> contentCheckerHead(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::array<char, 4096> buffer{};
  const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return std::string(buffer.data(), read);
}

bool contentCheckerStartsWithSignature(std::string_view head) {
  static constexpr std::array<std::string_view, 6> kSignatures{
      "\x7f" "ELF",  // programs and libraries
      "#!",          // scripts of any interpreter
      "MZ",          // DOS and Windows programs
      "\xca\xfe\xba\xbe", "\xcf\xfa\xed\xfe", "\xce\xfa\xed\xfe",  // other platforms' programs
  };
  for (auto signature : kSignatures)
    if (head.starts_with(signature)) return true;
  return false;
}

// A desktop entry's group header, after blank and comment lines.
bool contentCheckerIsDesktopEntry(std::string_view head) {
  std::size_t position = 0;
  if (head.starts_with("\xEF\xBB\xBF")) position = 3;
  while (position < head.size()) {
    std::size_t end = head.find('\n', position);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(position, end - position);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.empty() && line.front() != '#') return line == "[Desktop Entry]";
    position = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> MXKSharedLinkContentChecker::MIMETypeOfFileAtPath(const std::string& path) {
  magic_t cookie = magic_open(MAGIC_MIME_TYPE | MAGIC_SYMLINK | MAGIC_ERROR);
  if (!cookie) return std::nullopt;
  std::optional<std::string> type;
  if (magic_load(cookie, nullptr) == 0)
    if (const char* found = magic_file(cookie, path.c_str())) type = found;
  magic_close(cookie);
  return type;
}

bool MXKSharedLinkContentChecker::MIMETypeMayRunCode(const std::string& MIMEType) {
  static constexpr std::array<std::string_view, 14> kRunnable{
      "application/x-executable", "application/x-pie-executable", "application/x-sharedlib",
      "application/x-mach-binary", "application/x-dosexec",       "application/x-msdownload",
      "application/x-shellscript", "application/x-desktop",       "application/x-ms-shortcut",
      "application/javascript",    "application/x-java-archive",  "application/x-msi",
      "application/vnd.microsoft.portable-executable", "application/x-elf",
  };
  for (auto runnable : kRunnable)
    if (MIMEType == runnable) return true;
  // text/x-shellscript, text/x-python, text/x-perl, text/x-script.*...
  if (MIMEType.starts_with("text/x-") &&
      (MIMEType.find("script") != std::string::npos || MIMEType == "text/x-python" || MIMEType == "text/x-perl" ||
       MIMEType == "text/x-ruby" || MIMEType == "text/x-php" || MIMEType == "text/x-tcl" || MIMEType == "text/x-lua" ||
       MIMEType == "text/x-awk" || MIMEType == "text/x-msdos-batch"))
    return true;
  return MIMEType == "text/javascript";
}

bool MXKSharedLinkContentChecker::fileAtPathMayRunCode(const std::string& path) {
  auto head = contentCheckerHead(path);
  if (!head) return true;
  if (contentCheckerStartsWithSignature(*head) || contentCheckerIsDesktopEntry(*head)) return true;
  auto type = MIMETypeOfFileAtPath(path);
  if (!type) return true;
  return MIMETypeMayRunCode(*type);
}

bool MXKSharedLinkContentChecker::MIMETypeIsOpenableDocument(const std::string& MIMEType) {
  if (MIMETypeMayRunCode(MIMEType)) return false;
  static constexpr std::array<std::string_view, 14> kDocuments{
      "text/plain",          "text/csv",           "text/rtf",         "application/rtf",
      "application/pdf",     "application/msword", "application/epub+zip",
      "application/vnd.ms-excel", "application/vnd.ms-powerpoint", "application/zip",
      "application/x-zip-compressed", "application/json", "application/xml", "text/xml",
  };
  for (auto document : kDocuments)
    if (MIMEType == document) return true;
  static constexpr std::array<std::string_view, 6> kDocumentFamilies{
      "image/", "audio/", "video/", "application/vnd.openxmlformats-officedocument.", "application/vnd.oasis.opendocument.",
      "application/x-iwork-",
  };
  for (auto family : kDocumentFamilies)
    if (MIMEType.starts_with(family)) return MIMEType != "image/svg+xml";
  return false;
}

bool MXKSharedLinkContentChecker::fileAtPathIsOpenableDocument(const std::string& path) {
  auto type = MIMETypeOfFileAtPath(path);
  return type && MIMETypeIsOpenableDocument(*type);
}

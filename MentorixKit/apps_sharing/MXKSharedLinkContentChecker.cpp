/*
 * Judges a stored file by three things: its first bytes, the MIME type libmagic finds and the
 * extension of its name. The full check gets the type first, looks up the name in a table of
 * extensions and the types each may hold, and only then runs the checks for runnable content,
 * which open the path again themselves. Those checks lean towards refusal: a file that cannot be
 * opened, read or typed counts as runnable. No state is kept between calls, so each answer holds
 * only for the file as it was when read.
 */
#include "MentorixKit/apps_sharing/MXKSharedLinkContentChecker.h"

#include <magic.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"

namespace {

// The first bytes of the file: enough for every signature checked here.
std::optional<std::string> contentCheckerHead(const std::string& path) {
  // Binary mode keeps the bytes as they are, since they are compared with raw signatures.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::array<char, 4096> buffer{};
  const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), file);
  // Asked before fclose, as the stream is gone afterwards. A short read alone is no failure: files
  // under 4096 bytes always give one.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  // Built with an explicit length so that zero bytes do not cut the text short. An empty file
  // gives an empty string, which callers can tell from the nullopt of a failed read.
  return std::string(buffer.data(), read);
}

bool contentCheckerStartsWithSignature(std::string_view head) {
  // The count must equal the number of entries: an unfilled place would be an empty view, and
  // every head starts with an empty view. The ELF literal is split because "E" is a hex digit and
  // would otherwise be read as part of the \x7f escape.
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

// A desktop entry's group header is its first line that is neither blank
// nor a comment, however many comment lines come before it: the whole run
// of leading comments is read, in bounded pieces.
bool contentCheckerIsDesktopEntry(std::FILE* file) {
  // The state outlives each buffer, so a comment or a header cut in two by the end of a read
  // carries on in the next one.
  enum class State { LineStart, Comment, FirstLine } state = State::LineStart;
  std::string line;
  std::array<char, 64 * 1024> buffer{};
  bool first = true;
  // Trailing blanks and a carriage return are dropped before comparing, so "[Desktop Entry] \r"
  // still matches. A byte order mark is dropped here too, for a header line that has one after
  // leading comments.
  auto isHeader = [](std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text == "[Desktop Entry]";
  };
  std::size_t read = 0;
  while ((read = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    std::string_view chunk(buffer.data(), read);
    // A mark at the very start must go before the scan: left in place, it would turn a leading "#
    // comment" into the first line of content and end the search there.
    if (first && chunk.starts_with("\xEF\xBB\xBF")) chunk.remove_prefix(3);
    first = false;
    for (char c : chunk) {
      switch (state) {
        case State::LineStart:
          if (c == '#')
            state = State::Comment;
          else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            state = State::FirstLine;
            line.assign(1, c);
          }
          break;
        case State::Comment:
          if (c == '\n') state = State::LineStart;
          break;
        case State::FirstLine:
          // The first line of content settles the answer, whatever follows it, so nothing more is
          // read.
          if (c == '\n') return isHeader(line);
          // Longer than any group header: not one.
          if (line.size() > 64) return false;
          line.push_back(c);
          break;
      }
    }
  }
  // Reached at the end of the file or on a read error. A header that is the last line without a
  // newline still counts; an empty file or one of comments alone does not.
  return state == State::FirstLine && isHeader(line);
}

bool contentCheckerFileIsDesktopEntry(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // True is the refusing answer here, so a file that does not open is treated as a desktop entry.
  if (!file) return true;
  const bool entry = contentCheckerIsDesktopEntry(file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  // After a read error the scan has seen only part of the file, so its "no" is not relied on.
  return entry || failed;
}

// Goes from the last byte to the first, so the bytes 34 12 with a count of 2 give 0x1234. The
// result holds at most four bytes. The bytes must be unsigned, or one above 0x7F would be
// sign-extended into the higher bits.
std::uint32_t contentCheckerLittleEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// Whether a ZIP archive holds code of the Java runtime (a manifest or class
// files): such an archive is started, not browsed, by the opener. The names
// come from the archive's central directory; one that cannot be read, or is
// larger than a document's would be, counts as code.
bool contentCheckerIsCodeArchive(const std::string& path) {
  // The end record is 22 bytes plus a comment of at most 65535, so it must start within the last
  // 65557 bytes; only that tail is read.
  constexpr long kEndRecordSize = 22;
  constexpr long kLongestComment = 0xFFFF;
  constexpr std::uint32_t kLargestDirectory = 64u << 20;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return true;
  // Closes the file on each of the many returns below.
  struct Closer {
    std::FILE* file;
    ~Closer() { std::fclose(file); }
  } closer{file};
  if (std::fseek(file, 0, SEEK_END) != 0) return true;
  const long size = std::ftell(file);
  // Also catches the -1 that ftell gives on failure, before the size is used for any arithmetic.
  if (size < kEndRecordSize) return true;
  const long tail = std::min(size, kEndRecordSize + kLongestComment);
  std::vector<unsigned char> end(static_cast<std::size_t>(tail));
  if (std::fseek(file, size - tail, SEEK_SET) != 0 || std::fread(end.data(), 1, end.size(), file) != end.size()) return true;
  // The search starts 22 bytes before the end and moves backwards, so a whole record always lies
  // behind any match and the reads at offsets 12 and 16 stay inside the buffer.
  long record = tail - kEndRecordSize;
  while (record >= 0 && contentCheckerLittleEndian(&end[static_cast<std::size_t>(record)], 4) != 0x06054b50) --record;
  if (record < 0) return true;
  const unsigned char* header = &end[static_cast<std::size_t>(record)];
  const std::uint32_t directorySize = contentCheckerLittleEndian(header + 12, 4);
  const std::uint32_t directoryOffset = contentCheckerLittleEndian(header + 16, 4);
  // The sum is made in 64 bits because two 32-bit values could wrap round and seem to fit. The
  // size limit also caps the allocation below at 64 MiB.
  if (directorySize > kLargestDirectory || std::uint64_t(directoryOffset) + directorySize > std::uint64_t(size)) return true;
  std::vector<unsigned char> directory(directorySize);
  if (std::fseek(file, static_cast<long>(directoryOffset), SEEK_SET) != 0 ||
      std::fread(directory.data(), 1, directory.size(), file) != directory.size())
    return true;
  std::size_t at = 0;
  while (at + 46 <= directory.size()) {
    const unsigned char* entry = &directory[at];
    // Each entry must start with its own signature; a mismatch means the walk has lost its place,
    // and the archive counts as code.
    if (contentCheckerLittleEndian(entry, 4) != 0x02014b50) return true;
    const std::size_t nameLength = contentCheckerLittleEndian(entry + 28, 2);
    const std::size_t extraLength = contentCheckerLittleEndian(entry + 30, 2);
    const std::size_t commentLength = contentCheckerLittleEndian(entry + 32, 2);
    // Checked before the view is made, since the view points straight into the directory buffer.
    if (at + 46 + nameLength > directory.size()) return true;
    const std::string_view name(reinterpret_cast<const char*>(entry + 46), nameLength);
    if (name == "META-INF/MANIFEST.MF" || name.ends_with(".class") || name == "classes.dex") return true;
    // An entry is 46 fixed bytes followed by name, extra field and comment. With a name of 20
    // bytes and neither of the others, the next entry starts 66 bytes further on.
    at += 46 + nameLength + extraLength + commentLength;
  }
  return false;
}

// The second signature is the end record, which comes first in an archive without entries.
bool contentCheckerIsZip(std::string_view head) { return head.starts_with("PK\x03\x04") || head.starts_with("PK\x05\x06"); }

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of UTF-8
// characters stay as they are.
std::string contentCheckerLowercase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The document extensions and what content each may hold: a name the
// opener reads one way and content of another kind are not opened.
struct DocumentExtension {
  // Lowercase and without the dot: the lookup compares exactly with a name that has been
  // lowercased.
  std::string_view extension;
  // A type ending in "/", "." or "-" names a family; empty places are unused.
  std::array<std::string_view, 3> types;
};

// Gives a pointer into a static table, valid for the life of the program, or null for an extension
// that is not listed.
const DocumentExtension* contentCheckerDocumentExtension(std::string_view extension) {
  static constexpr std::string_view kText = "text/plain";
  static constexpr std::string_view kZip = "application/zip";
  // Office and e-book files are ZIP containers that libmagic may report as plain application/zip,
  // so that type stands beside their own. A "docx" found to be application/zip agrees; one found
  // to be application/pdf does not.
  static const DocumentExtension kExtensions[] = {
      {"txt", {kText}}, {"text", {kText}}, {"log", {kText}}, {"md", {kText, "text/markdown"}},
      {"csv", {kText, "text/csv"}}, {"tsv", {kText, "text/tab-separated-values"}},
      {"rtf", {"text/rtf", "application/rtf"}}, {"json", {"application/json", kText}},
      {"pdf", {"application/pdf"}},
      {"png", {"image/"}}, {"jpg", {"image/"}}, {"jpeg", {"image/"}}, {"gif", {"image/"}}, {"heic", {"image/"}},
      {"heif", {"image/"}}, {"webp", {"image/"}}, {"tif", {"image/"}}, {"tiff", {"image/"}}, {"bmp", {"image/"}},
      {"mp3", {"audio/"}}, {"m4a", {"audio/", "video/mp4"}}, {"aac", {"audio/"}}, {"wav", {"audio/"}},
      {"ogg", {"audio/", "video/ogg"}}, {"oga", {"audio/"}}, {"opus", {"audio/"}}, {"flac", {"audio/"}},
      {"mp4", {"video/", "audio/mp4"}}, {"m4v", {"video/"}}, {"mov", {"video/"}}, {"webm", {"video/"}},
      {"mkv", {"video/"}}, {"avi", {"video/"}},
      {"doc", {"application/msword", "application/vnd.ms-office", "application/x-ole-storage"}},
      {"xls", {"application/vnd.ms-excel", "application/vnd.ms-office", "application/x-ole-storage"}},
      {"ppt", {"application/vnd.ms-powerpoint", "application/vnd.ms-office", "application/x-ole-storage"}},
      {"docx", {"application/vnd.openxmlformats-officedocument.wordprocessingml.", kZip}},
      {"xlsx", {"application/vnd.openxmlformats-officedocument.spreadsheetml.", kZip}},
      {"pptx", {"application/vnd.openxmlformats-officedocument.presentationml.", kZip}},
      {"odt", {"application/vnd.oasis.opendocument.text", kZip}},
      {"ods", {"application/vnd.oasis.opendocument.spreadsheet", kZip}},
      {"odp", {"application/vnd.oasis.opendocument.presentation", kZip}},
      {"epub", {"application/epub+zip", kZip}},
      {"pages", {"application/x-iwork-", kZip}}, {"numbers", {"application/x-iwork-", kZip}},
      {"key", {"application/x-iwork-", kZip}},
      {"zip", {kZip, "application/x-zip-compressed"}},
  };
  for (const auto& entry : kExtensions)
    if (entry.extension == extension) return &entry;
  return nullptr;
}

}  // namespace

std::optional<std::string> MXKSharedLinkContentChecker::MIMETypeOfFileAtPath(const std::string& path) {
  // A cookie of its own for every call, so calls share nothing. MAGIC_MIME_TYPE leaves out the
  // charset, which the exact comparisons below need; MAGIC_ERROR makes a file that cannot be
  // opened an error, not a text in the result.
  magic_t cookie = magic_open(MAGIC_MIME_TYPE | MAGIC_SYMLINK | MAGIC_ERROR);
  if (!cookie) return std::nullopt;
  std::optional<std::string> type;
  if (magic_load(cookie, nullptr) == 0)
    if (const char* found = magic_file(cookie, path.c_str())) type = found;
  // The text magic_file returns belongs to the cookie, so it has been copied into the string
  // before the cookie is closed.
  magic_close(cookie);
  return type;
}

// Compares whole types first, then looks inside the "text/x-" family: text/x-shellscript matches
// through "script", text/x-python by name, while text/x-c matches nothing and is not runnable.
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

// Every step can only settle on "may run"; a file passes only by getting through all of them. The
// signature check comes first, as it needs neither libmagic nor its database.
bool MXKSharedLinkContentChecker::fileAtPathMayRunCode(const std::string& path) {
  auto head = contentCheckerHead(path);
  if (!head) return true;
  if (contentCheckerStartsWithSignature(*head)) return true;
  auto type = MIMETypeOfFileAtPath(path);
  if (!type || MIMETypeMayRunCode(*type)) return true;
  // libmagic may call a desktop entry plain text, so text files are scanned for the header
  // themselves.
  if (type->starts_with("text/") && contentCheckerFileIsDesktopEntry(path)) return true;
  // The ZIP test must come first: the archive check answers true when it finds no directory, which
  // would refuse every file that is no archive.
  return contentCheckerIsZip(*head) && contentCheckerIsCodeArchive(path);
}

bool MXKSharedLinkContentChecker::MIMETypeIsOpenableDocument(const std::string& MIMEType) {
  if (MIMETypeMayRunCode(MIMEType)) return false;
  static constexpr std::array<std::string_view, 18> kDocuments{
      "text/plain",          "text/csv",           "text/rtf",         "application/rtf",
      "text/markdown",       "text/tab-separated-values", "application/vnd.ms-office", "application/x-ole-storage",
      "application/pdf",     "application/msword", "application/epub+zip",
      "application/vnd.ms-excel", "application/vnd.ms-powerpoint", "application/zip",
      "application/x-zip-compressed", "application/json", "application/xml", "text/xml",
  };
  for (auto document : kDocuments)
    if (MIMEType == document) return true;
  // The count must match the entries here as well: an empty place would be a prefix of every type
  // and let all of them through.
  static constexpr std::array<std::string_view, 6> kDocumentFamilies{
      "image/", "audio/", "video/", "application/vnd.openxmlformats-officedocument.", "application/vnd.oasis.opendocument.",
      "application/x-iwork-",
  };
  // SVG falls under "image/" and is taken out here, so image/png passes and image/svg+xml does
  // not.
  for (auto family : kDocumentFamilies)
    if (MIMEType.starts_with(family)) return MIMEType != "image/svg+xml";
  return false;
}

bool MXKSharedLinkContentChecker::fileNameAgreesWithDocumentType(const std::string& fileName,
                                                                 const std::string& MIMEType) {
  if (!MIMETypeIsOpenableDocument(MIMEType)) return false;
  // The extension is lowercased for the lookup, so "Notes.PDF" is found under "pdf" and agrees
  // with application/pdf.
  const auto* entry = contentCheckerDocumentExtension(contentCheckerLowercase(PFPathExtension(fileName)));
  if (!entry) return false;
  return std::any_of(entry->types.begin(), entry->types.end(), [&](std::string_view type) {
    // Unused places are skipped, so they never take part in the comparison.
    if (type.empty()) return false;
    // The last character decides how to compare: "image/" takes image/jpeg for a name ending in
    // png, while "text/csv" takes only itself.
    const bool family = type.ends_with('/') || type.ends_with('.') || type.ends_with('-');
    return family ? MIMEType.starts_with(type) : MIMEType == type;
  });
}

bool MXKSharedLinkContentChecker::fileAtPathIsOpenableDocument(const std::string& path) {
  auto type = MIMETypeOfFileAtPath(path);
  // The order matters: the type is tested before it is dereferenced, and the checks that read the
  // file again run only once name and type agree.
  return type && fileNameAgreesWithDocumentType(PFLastPathComponent(path), *type) && !fileAtPathMayRunCode(path);
}

#pragma once
// Decides, from a stored document's bytes, whether opening it could run it:
// programs (ELF and other executable formats), scripts (a "#!" line or a
// script type) and desktop entries are never handed to the default
// application. The type comes from libmagic, with the plain byte checks
// beside it so a missing magic database refuses rather than allows.

#include <optional>
#include <string>

class MXKSharedLinkContentChecker {
 public:
  // The MIME type libmagic gives the file, or nothing when it cannot tell.
  static std::optional<std::string> MIMETypeOfFileAtPath(const std::string& path);
  // Whether the file must not be opened; a file that cannot be read counts
  // as runnable.
  static bool fileAtPathMayRunCode(const std::string& path);
  // The rule on a MIME type alone.
  static bool MIMETypeMayRunCode(const std::string& MIMEType);
  // Whether the document is of a kind the teacher may open: text, PDF,
  // pictures (not SVG, which may carry scripts), sound, video, office and
  // e-book documents and archives; anything else, or what libmagic cannot
  // tell, is not opened.
  static bool fileAtPathIsOpenableDocument(const std::string& path);
  static bool MIMETypeIsOpenableDocument(const std::string& MIMEType);
};

#pragma once
// Decides, from a stored document's bytes and its name, whether it may be
// handed to the desktop's opener. The opener picks its handler by the name
// first, so a document is opened only when both agree on a document kind:
// the name's extension is one of the document extensions and libmagic finds
// content of that kind. Programs (ELF and other executable formats),
// scripts, desktop entries and archives of code are never opened, whatever
// their name; so is anything of a kind not listed. Plain byte checks stand
// beside libmagic so a missing magic database refuses rather than allows.

#include <optional>
#include <string>

class MXKSharedLinkContentChecker {
 public:
  // The MIME type libmagic gives the file, or nothing when it cannot tell.
  static std::optional<std::string> MIMETypeOfFileAtPath(const std::string& path);
  // Whether the content could run when opened: a program, a script (a "#!"
  // line or a script type), a desktop entry (its group header may follow
  // comments of any length) or an archive of code (a manifest or classes of
  // the Java runtime). A file that cannot be read counts as runnable.
  static bool fileAtPathMayRunCode(const std::string& path);
  // The rule on a MIME type alone.
  static bool MIMETypeMayRunCode(const std::string& MIMEType);
  // Whether the document is of a kind the teacher may open: text, PDF,
  // pictures (not SVG, which may carry scripts), sound, video, office and
  // e-book documents and archives, named as such, and nothing in it could
  // run. Anything else, or what libmagic cannot tell, is not opened.
  static bool fileAtPathIsOpenableDocument(const std::string& path);
  // The content rule alone: whether a MIME type is one of the document kinds.
  static bool MIMETypeIsOpenableDocument(const std::string& MIMEType);
  // The name rule: whether a file of this name and content type is a
  // document the opener will show, not run.
  static bool fileNameAgreesWithDocumentType(const std::string& fileName, const std::string& MIMEType);
};

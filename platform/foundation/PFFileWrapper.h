#pragma once
// A file tree held in memory: a folder with named children, a regular file
// with its contents, or a symbolic link. Read from disk in one step, changed
// in memory, written back in one atomic step.
//
// Reading keeps symbolic links as links and stops at 64 MiB a file, 32
// levels and 100 000 items; writing refuses child names that are not one
// safe path component (a tree never writes outside its folder) and swaps the
// new tree in with RENAME_EXCHANGE.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"

class PFFileWrapper : public PFObject {
 public:
  enum class Kind { Directory, RegularFile, SymbolicLink };
  using Children = std::map<std::string, std::shared_ptr<PFFileWrapper>>;

  static std::shared_ptr<PFFileWrapper> directoryWithFileWrappers(Children children = {});
  static std::shared_ptr<PFFileWrapper> regularFileWithContents(PFData contents);
  static std::shared_ptr<PFFileWrapper> symbolicLinkWithDestination(std::string destination);
  // Reads the item (links are kept as links, not followed). Limits: 64 MiB
  // per file, 32 levels, 100 000 items; beyond them EFBIG / ELOOP / E2BIG.
  static std::shared_ptr<PFFileWrapper> wrapperWithPath(std::string_view path, PFErrorRef* error = nullptr);

  Kind kind() const { return kind_; }
  bool isDirectory() const { return kind_ == Kind::Directory; }
  bool isRegularFile() const { return kind_ == Kind::RegularFile; }

  const std::optional<std::string>& fileName() const { return fileName_; }
  void setFileName(std::optional<std::string> name) { fileName_ = std::move(name); }
  const std::optional<std::string>& preferredFileName() const { return preferredFileName_; }
  void setPreferredFileName(std::optional<std::string> name) { preferredFileName_ = std::move(name); }

  // Regular files only (nothing otherwise).
  std::optional<PFData> regularFileContents() const;
  const std::string& symbolicLinkDestination() const { return linkDestination_; }
  // Folders only (empty otherwise), keyed by the name each child is written under.
  const Children& fileWrappers() const { return children_; }

  // Adds a child under its preferred file name (or file name); when the name
  // is taken, under "<name> 2", "<name> 3" … (before the extension). Returns
  // the key. A child without a name is a programming error.
  std::string addFileWrapper(const std::shared_ptr<PFFileWrapper>& child);
  // Removes the child from this folder (whatever its key). True when it was here.
  bool removeFileWrapper(const PFFileWrapper& child);
  // The key under which this folder holds `child`, if any.
  std::optional<std::string> keyForFileWrapper(const PFFileWrapper& child) const;

  // Writes the tree to `path`: built beside it, then swapped into place, so
  // the path holds the old item or the new tree, never a part. An existing
  // item at `path` is replaced. Child keys must be single, safe path
  // components (EINVAL otherwise).
  [[nodiscard]] bool writeToPath(std::string_view path, PFErrorRef* error = nullptr) const;

  // Use the factories.
  explicit PFFileWrapper(Kind kind) : kind_(kind) {}

 private:
  Kind kind_;
  std::optional<std::string> fileName_;
  std::optional<std::string> preferredFileName_;
  PFData contents_;
  std::string linkDestination_;
  Children children_;
};

using PFFileWrapperRef = std::shared_ptr<PFFileWrapper>;

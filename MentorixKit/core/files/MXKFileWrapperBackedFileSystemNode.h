#pragma once
// A file-system node over a file wrapper. The node keeps no state of its
// own: two nodes over the same wrapper see each other's changes.

#include <memory>

#include "MentorixKit/core/files/MXKFileSystemNode.h"
#include "platform/foundation/PFFileWrapper.h"
#include "platform/foundation/PFObject.h"

class MXKFileWrapperBackedFileSystemNode : public PFObject, public MXKFileSystemNode {
 public:
  explicit MXKFileWrapperBackedFileSystemNode(PFFileWrapperRef fileWrapper)
      : MXKFileWrapperBackedFileSystemNode(std::move(fileWrapper), nullptr) {}
  MXKFileWrapperBackedFileSystemNode(PFFileWrapperRef fileWrapper, PFFileWrapperRef parentFileWrapper)
      : fileWrapper_(std::move(fileWrapper)), parentFileWrapper_(std::move(parentFileWrapper)) {}

  const PFFileWrapperRef& fileWrapper() const { return fileWrapper_; }
  const PFFileWrapperRef& parentFileWrapper() const { return parentFileWrapper_; }

  std::shared_ptr<MXKFileSystemNode> addChildWithDescriptor(const MXKFileSystemNodeDescriptor& descriptor) override;
  void removeFromParent() override;
  // Writes the tree atomically, then hides the written item's extension.
  [[nodiscard]] bool writeToURL(const PFURL& url, PFErrorRef* error = nullptr) override;
  std::optional<std::string> fileName() const override { return fileWrapper_->fileName(); }
  void setFileName(const std::optional<std::string>& name) override { fileWrapper_->setFileName(name); }
  long type() const override;
  std::optional<PFData> content() const override { return fileWrapper_->regularFileContents(); }
  std::optional<std::map<std::string, std::shared_ptr<MXKFileSystemNode>>> children() const override;

 private:
  PFFileWrapperRef fileWrapper_;
  PFFileWrapperRef parentFileWrapper_;
};

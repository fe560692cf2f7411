/*
 * Maps the node interface onto file wrappers. A node holds its own wrapper and, when it was
 * reached through a folder, that folder's wrapper too; addChildWithDescriptor and children pass it
 * on, and removeFromParent depends on it.
 */
#include "MentorixKit/core/files/MXKFileWrapperBackedFileSystemNode.h"

#include "MentorixKit/core/files/MXKFileSystemNodeDescriptor.h"
#include "platform/foundation/PFURLResources.h"

std::shared_ptr<MXKFileSystemNode> MXKFileWrapperBackedFileSystemNode::addChildWithDescriptor(
    const MXKFileSystemNodeDescriptor& descriptor) {
  PFFileWrapperRef child;
  if (descriptor.type() == MXKFileSystemNodeTypeRegularFile) {
    child = PFFileWrapper::regularFileWithContents(descriptor.content().value_or(PFData{}));
  } else if (descriptor.type() == MXKFileSystemNodeTypeDirectory) {
    child = PFFileWrapper::directoryWithFileWrappers();
  } else {
    return nullptr;
  }
  // Checked before anything is added, so a null result leaves the tree as it was.
  if (!fileWrapper_->isDirectory()) return nullptr;
  child->setFileName(descriptor.fileName());
  // Must be set before addFileWrapper, which derives the child's key in the folder from the
  // preferred name.
  child->setPreferredFileName(descriptor.fileName());
  fileWrapper_->addFileWrapper(child);
  return std::make_shared<MXKFileWrapperBackedFileSystemNode>(child, fileWrapper_);
}

void MXKFileWrapperBackedFileSystemNode::removeFromParent() {
  // A root node has no parent wrapper, and the call then does nothing.
  if (parentFileWrapper_) parentFileWrapper_->removeFileWrapper(*fileWrapper_);
}

bool MXKFileWrapperBackedFileSystemNode::writeToURL(const PFURL& url, PFErrorRef* error) {
  if (!fileWrapper_->writeToPath(url.path(), error)) return false;
  // Runs only once the tree is written, so false from here means that the files exist but the flag
  // was not set.
  return PFSetResourceValues(url.path(), {{PFURLHasHiddenExtensionKey, true}}, error);
}

long MXKFileWrapperBackedFileSystemNode::type() const {
  return fileWrapper_->isDirectory() ? MXKFileSystemNodeTypeDirectory : MXKFileSystemNodeTypeRegularFile;
}

std::optional<std::map<std::string, std::shared_ptr<MXKFileSystemNode>>>
MXKFileWrapperBackedFileSystemNode::children() const {
  if (!fileWrapper_->isDirectory()) return std::nullopt;
  std::map<std::string, std::shared_ptr<MXKFileSystemNode>> out;
  // Each call makes new node objects, so compare wrappers and not node pointers to tell whether
  // two nodes are the same item.
  for (const auto& [key, child] : fileWrapper_->fileWrappers())
    out.emplace(key, std::make_shared<MXKFileWrapperBackedFileSystemNode>(child, fileWrapper_));
  return out;
}
